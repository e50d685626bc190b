/*
 * Checks subscription links and records as plain values, without a Manager or a store.
 * normalize_subscription_link gives different spellings of one channel the same text. Records go
 * out through write_subscription_list and come back through read_subscription_list, so both the
 * exact JSON and the value read from it are compared. For listed items, seen_key makes the key and
 * remember_seen_key puts it into a bounded list, newest first.
 */
#include "subscriptions/subscription.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json/parser.h"
#include "subscriptions/subscription_link.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

TEST(SubscriptionLinkTest, ChannelLinksOfTheVideoSiteBecomeTheirVideosPage) {
  // In the first case the blanks and the last slash go, the host becomes `www` in lower case, and
  // `/videos` is added; `@Chan` keeps its capital because the path is left as written. The second
  // case also loses its query and fragment, and the third changes from http to https.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"  https://YouTube.COM/@Chan/  ", "https://www.youtube.com/@Chan/videos"},
      {"https://m.youtube.com/@chan/?feature=share#top", "https://www.youtube.com/@chan/videos"},
      {"http://www.youtube.com/@chan", "https://www.youtube.com/@chan/videos"},
      {"https://youtube.com/c/Name", "https://www.youtube.com/c/Name/videos"},
      {"https://youtube.com/user/name/", "https://www.youtube.com/user/name/videos"},
      {"https://youtube.com/channel/UC123?x=1", "https://www.youtube.com/channel/UC123/videos"},
      // A tab, a playlist, three segments, another site and a look-alike host stay as trimmed.
      {"https://www.youtube.com/@chan/featured", "https://www.youtube.com/@chan/featured"},
      {"https://www.youtube.com/playlist?list=PL1", "https://www.youtube.com/playlist?list=PL1"},
      {"https://youtube.com/c/a/b", "https://youtube.com/c/a/b"},
      {"https://youtube.com/chan", "https://youtube.com/chan"},
      {"https://youtube.com", "https://youtube.com"},
      {"https://notyoutube.com/@chan", "https://notyoutube.com/@chan"},
      {"https://video.example/@chan", "https://video.example/@chan"},
      // The scheme test is exact: these are not links, whatever their host.
      {"HTTPS://youtube.com/@chan", "HTTPS://youtube.com/@chan"},
      {"youtube.com/@chan", "youtube.com/@chan"},
  };
  for (const auto& [link, normal] : cases) {
    EXPECT_EQ(normalize_subscription_link(link), normal) << link;
  }
}

// Fills the optional fields too. The quotes in the title need escaping in JSON, last_check doesn't
// fit in 32 bits, and `seen` holds both kinds of key, a link and a title.
Subscription sample() {
  Subscription s;
  s.id = "s1700000000000";
  s.url = "https://video.example/@chan/videos";
  s.title = "Chan \"quoted\"";
  s.quality = "720";
  s.every_hours = 12;
  s.folder = false;
  s.queue = "main";
  s.enabled = true;
  s.last_check = 1'700'000'000'123;
  s.last_found = 2;
  s.total_found = 9;
  s.error = "Unsupported URL";
  s.seen = {"https://video.example/watch?v=2", "title:One"};
  return s;
}

TEST(SubscriptionRecordTest, TheStoredListKeepsItsKeyOrderAndReadsBack) {
  const std::vector<Subscription> list{sample()};
  const std::string text = write_subscription_list(list);
  EXPECT_EQ(text, R"([{"id":"s1700000000000","url":"https://video.example/@chan/videos",)"
                  R"("title":"Chan \"quoted\"","quality":"720","everyHours":12,"folder":false,)"
                  R"("queue":"main","enabled":true,"lastCheck":1700000000123,"lastFound":2,)"
                  R"("totalFound":9,"error":"Unsupported URL",)"
                  R"("seen":["https://video.example/watch?v=2","title:One"]}])");
  EXPECT_EQ(read_subscription_list(text), list);

  json::Writer w;
  // The view leaves out the seen keys and gives their number as `known`, 2 here.
  w.value(make_subscription_view(sample()));
  EXPECT_EQ(w.take(), R"({"id":"s1700000000000","url":"https://video.example/@chan/videos",)"
                      R"("title":"Chan \"quoted\"","quality":"720","everyHours":12,"folder":false,)"
                      R"("queue":"main","enabled":true,"lastCheck":1700000000123,"lastFound":2,)"
                      R"("totalFound":9,"error":"Unsupported URL","known":2})");
}

TEST(SubscriptionRecordTest, CountersErrorAndSeenKeysMayBeLeftOffButOneBadRecordFailsTheList) {
  // The unknown key `extra` is skipped, and the keys left off give zero counters, no error and an
  // empty seen list.
  auto read = read_subscription_list(
      R"([{"extra":1,"id":"s1","url":"https://a/","title":"A","quality":"best","everyHours":6,)"
      R"("folder":true,"queue":"main","enabled":false}])");
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].last_check, 0u);
  EXPECT_EQ((*read)[0].total_found, 0u);
  EXPECT_EQ((*read)[0].error, std::nullopt);
  EXPECT_TRUE((*read)[0].seen.empty());
  EXPECT_FALSE((*read)[0].enabled);

  const std::string good = write_subscription_list({sample()});
  const std::string missing_queue =
      R"({"id":"s2","url":"https://b/","title":"B","quality":"best","everyHours":6,)"
      R"("folder":true,"enabled":true})";
  // `good` is a whole list, so substr takes off its brackets before the second record is joined
  // on. The readable first record is not returned by itself: the error is the whole result.
  EXPECT_EQ(
      read_subscription_list("[" + good.substr(1, good.size() - 2) + "," + missing_queue + "]"),
      std::unexpected(std::string("missing field `queue`")));
  // A negative interval is refused, not wrapped round to a large unsigned number.
  EXPECT_FALSE(read_subscription_list(R"([{"id":"s1","url":"https://a/","title":"A",)"
                                      R"("quality":"best","everyHours":-1,"folder":true,)"
                                      R"("queue":"main","enabled":true}])")
                   .has_value());
  EXPECT_FALSE(read_subscription_list("{}").has_value());
}

TEST(SubscriptionRecordTest, ARequestReadsFromAnObjectOrFiveValuesInOrder) {
  const SubscriptionRequest wanted{"https://a/", "mp3", 24, false, "q1"};
  // The object has its keys in reverse order, so they are found by name; the array's values go by
  // position, from url to queue.
  for (std::string_view text :
       {R"({"queue":"q1","folder":false,"everyHours":24,"quality":"mp3","url":"https://a/"})",
        R"(["https://a/","mp3",24,false,"q1"])"}) {
    SubscriptionRequest request;
    ASSERT_TRUE(read(json::parse(text).value(), request).has_value()) << text;
    EXPECT_EQ(request, wanted) << text;
  }
  SubscriptionRequest request;
  EXPECT_FALSE(read(json::parse(R"({"url":"https://a/","quality":"best","everyHours":6,)"
                                R"("folder":true})")
                        .value(),
                    request)
                   .has_value());
}

TEST(SubscriptionRecordTest, AnItemIsKnownByItsOwnLinkElseByItsTitle) {
  const std::string page = "https://video.example/playlist?list=PL1";
  EXPECT_EQ(seen_key({1, "https://video.example/watch?v=1", "One", {}, {}}, page),
            "https://video.example/watch?v=1");
  // Items that carry the page's own link, or none as in the next case, would share one key, so the
  // title is used, with a prefix that keeps it apart from links.
  EXPECT_EQ(seen_key({2, page, "Two", {}, {}}, page), "title:Two");
  EXPECT_EQ(seen_key({3, "", "Three", {}, {}}, page), "title:Three");
  for (std::uint32_t hours : {1u, 3u, 6u, 12u, 24u})
    EXPECT_TRUE(is_check_interval(hours));
  for (std::uint32_t hours : {0u, 2u, 48u})
    EXPECT_FALSE(is_check_interval(hours));
}

TEST(SubscriptionRecordTest, FiveThousandSeenKeysAreKeptNewestFirst) {
  std::vector<std::string> seen;
  // Fills in k0 to k4998, one short of the limit, so the next key still fits without a loss. After
  // that "new" pushes out k0 and "newer" pushes out k1.
  for (int i = 0; i < 4999; ++i)
    remember_seen_key(seen, "k" + std::to_string(i));
  ASSERT_EQ(seen.size(), 4999u);
  remember_seen_key(seen, "k4999");
  ASSERT_EQ(seen.size(), max_seen_keys);
  EXPECT_EQ(seen.back(), "k0");
  remember_seen_key(seen, "new");
  remember_seen_key(seen, "newer");
  ASSERT_EQ(seen.size(), max_seen_keys);
  EXPECT_THAT(std::vector(seen.begin(), seen.begin() + 3), ElementsAre("newer", "new", "k4999"));
  EXPECT_EQ(seen.back(), "k2") << "the oldest two are gone";
}

}  // namespace
}  // namespace velmora
