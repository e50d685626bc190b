/*
 * Checks two bounded in-memory stores that drop old entries in different ways. ProbeCache pushes
 * out its oldest probe one at a time once it holds 20, while ContextMap empties itself completely
 * before an insert that finds it above its threshold. Both hand out results that leave the stored
 * entry in place.
 */
#include "manager/probe_cache.h"

#include <gtest/gtest.h>

#include "manager/link_context.h"

namespace velmora {
namespace {

ProbeOption option(std::string id, std::string label) {
  ProbeOption out;
  out.id = std::move(id);
  out.label = std::move(label);
  return out;
}

ProbeResult probe(std::string id, std::string title = "t") {
  ProbeResult result;
  result.probe_id = std::move(id);
  result.url = "https://example.com/a";
  result.title = std::move(title);
  // Two options share the id mp3, so a look-up by id shows which of them wins.
  result.options = {option("v1080", "1080p"), option("mp3", "MP3"), option("mp3", "second")};
  return result;
}

TEST(ProbeCache, KeepsTheNewest20) {
  ProbeCache cache;
  // The 21st store pushes out exactly one probe, p1, and p2 becomes the oldest.
  for (int i = 1; i <= 21; ++i)
    cache.store(probe("p" + std::to_string(i)));
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_FALSE(cache.clone_probe("p1").has_value());
  EXPECT_TRUE(cache.clone_probe("p2").has_value());
  EXPECT_TRUE(cache.clone_probe("p21").has_value());
}

TEST(ProbeCache, StoringAnIdAgainKeepsOneEntryNowTheNewest) {
  ProbeCache cache;
  for (int i = 1; i <= 20; ++i)
    cache.store(probe("p" + std::to_string(i)));
  cache.store(probe("p1", "again"));
  EXPECT_EQ(cache.size(), 20u);
  EXPECT_EQ(cache.clone_probe("p1")->title, "again");
  // p1 is now the newest, so the next store pushes out p2, the oldest left.
  cache.store(probe("p21"));
  EXPECT_TRUE(cache.clone_probe("p1").has_value());
  EXPECT_FALSE(cache.clone_probe("p2").has_value());
  EXPECT_TRUE(cache.clone_probe("p3").has_value());
}

TEST(ProbeCache, FindsByExactIdAndCopiesOut) {
  ProbeCache cache;
  cache.store(probe("p1"));
  // Neither letter case nor a trailing space is forgiven in an id.
  EXPECT_FALSE(cache.clone_probe("P1").has_value());
  EXPECT_FALSE(cache.clone_probe("p1 ").has_value());
  auto copy = cache.clone_probe("p1").value();
  copy.title = "changed";
  EXPECT_EQ(cache.clone_probe("p1")->title, "t");

  EXPECT_EQ(clone_format_option(copy, "mp3")->label, "MP3");  // first match in list order
  EXPECT_FALSE(clone_format_option(copy, "v720").has_value());
}

TEST(ContextMap, IsEmptiedWholeBeforeAnInsertAboveItsThreshold) {
  // The 21 inserts all stay, because the last one found 20 entries, not more than 20. The next
  // insert clears them first.
  ContextMap map(LockRank::link_contexts, 20);
  for (int i = 0; i < 21; ++i)
    map.remember("https://x/" + std::to_string(i), LinkContext{});
  EXPECT_EQ(map.size(), 21u);
  map.remember("https://x/new", LinkContext{"https://x/page", {}});
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find("https://x/new")->page_url, "https://x/page");
  EXPECT_FALSE(map.find("https://x/0").has_value());
}

TEST(ContextMap, ReplacesTheContextOfTheSameKey) {
  ContextMap map(LockRank::probe_contexts, 40);
  const Cookie cookie{"sid", "1", "example.com", "/", false, std::nullopt};
  map.remember("p1", LinkContext{"https://a/", {}});
  // The second context replaces the first as a whole: its missing page address is not filled from
  // the earlier one.
  map.remember("p1", LinkContext{std::nullopt, {cookie}});
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(map.find("p1"), (LinkContext{std::nullopt, {cookie}}));
  EXPECT_EQ(map.find("p1"), map.find("p1"));  // a look-up leaves the entry
}

}  // namespace
}  // namespace velmora
