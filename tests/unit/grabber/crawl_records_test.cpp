/*
 * Compares the crawl records' JSON as exact text, so a renamed or reordered key fails here.
 */
#include "grabber/crawl_records.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(CrawlRecords, WriteTheirKeysInTheFixedOrder) {
  // The address keeps its percent-escape while the name is already decoded.
  const GrabberResult result{
      .pages = 3,
      .files = {{"http://h.org/a%20b.pdf", "a b.pdf", "pdf", "http://h.org/"}},
      .stopped = true};
  json::Writer w;
  w.value(result);
  EXPECT_EQ(w.text(),
            R"({"pages":3,"files":[{"url":"http://h.org/a%20b.pdf","name":"a b.pdf","ext":"pdf",)"
            R"("page":"http://h.org/"}],"stopped":true})");

  // Default records still write each key, with an empty list as [].
  json::Writer empty;
  empty.value(GrabberResult{});
  EXPECT_EQ(empty.text(), R"({"pages":0,"files":[],"stopped":false})");

  json::Writer progress;
  progress.value(GrabberProgress{.pages = 5, .files = 2, .done = false});
  EXPECT_EQ(progress.text(), R"({"pages":5,"files":2,"done":false})");
}

}  // namespace
}  // namespace velmora
