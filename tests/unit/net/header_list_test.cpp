/*
 * Checks HeaderList, which keeps headers in order with repeats and ignores case in names, along
 * with the parser that fills one from a raw response head and the check a header must pass before
 * it is sent. Lists are compared whole, so a lost repeat shows up as a failure.
 */
#include "net/header_list.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using namespace std::string_literals;

TEST(HeaderList, LooksAtTheFirstOccurrenceOnly) {
  HeaderList headers{{"ETag", "\"caf\xC3\xA9\""}, {"etag", "\"plain\""}, {"X-A", "1"}};
  // find returns the raw bytes whatever they are; text, below, also requires them to be header
  // text.
  EXPECT_EQ(headers.find("ETAG"), "\"caf\xC3\xA9\"");
  // The first value is not header text, so the header counts as absent as a whole.
  EXPECT_FALSE(headers.text("ETag"));
  EXPECT_EQ(headers.text("x-a"), "1");
  EXPECT_FALSE(headers.find("X-B"));
}

TEST(HeaderList, RemoveDropsEveryOccurrenceWhateverTheCase) {
  HeaderList headers{{"Cookie", "a=1"}, {"Range", "bytes=0-"}, {"COOKIE", "b=2"}};
  headers.remove("cookie");
  EXPECT_EQ(headers, (HeaderList{{"Range", "bytes=0-"}}));
}

TEST(HeaderList, ParsesARawHead) {
  // A line that starts with white space continues the one before, joined by one space. A line
  // without a colon is dropped, a bare line feed ends a line too, and an empty value is kept.
  HeaderList parsed = parse_header_lines(
      "Content-Type:  text/html \r\n"
      "X-Folded: one\r\n"
      "\t two\r\n"
      "no colon here\r\n"
      "Set-Cookie: a=1\r\n"
      "Set-Cookie: b=2\n"
      "Empty:\r\n");
  EXPECT_EQ(parsed, (HeaderList{{"Content-Type", "text/html"},
                                {"X-Folded", "one two"},
                                {"Set-Cookie", "a=1"},
                                {"Set-Cookie", "b=2"},
                                {"Empty", ""}}));
}

TEST(HeaderList, RefusesHeadersThatCouldSplitTheRequest) {
  EXPECT_TRUE(check_request_header({"Cookie", "a=1; b=2"}));
  EXPECT_TRUE(check_request_header({"If-Range", ""}));
  EXPECT_TRUE(check_request_header({"X-Odd", "caf\xC3\xA9\t~"}));
  // The s suffix makes a std::string with its full length; a plain literal would end at the NUL
  // and look harmless.
  for (const Header& bad :
       {Header{"Cookie", "a=1\r\nX-Evil: 1"}, Header{"Cookie", "a=1\nb"},
        Header{"Referer", "http://a\rb"}, Header{"Authorization", "x\0y"s}, Header{"Bad Name", "1"},
        Header{"", "1"}, Header{"X-Evil:\r\nHost", "1"}}) {
    auto checked = check_request_header(bad);
    EXPECT_FALSE(checked) << bad.name;
  }
  EXPECT_EQ(check_request_header({"Cookie", "a\nb"}).error(),
            "The request header Cookie holds a line break or a NUL byte.");
}

}  // namespace
}  // namespace velmora
