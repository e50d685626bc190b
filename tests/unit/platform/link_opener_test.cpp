/*
 * Pins that file_uri() percent-escapes a path byte by byte, so a lone 0xff becomes %FF, and
 * refuses a relative path.
 */
#include "platform/link_opener.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(LinkOpenerTest, AFileBecomesAnEscapedFileAddress) {
  EXPECT_EQ(file_uri("/home/ann/Down loads/ü#1.txt").value_or("<error>"),
            "file:///home/ann/Down%20loads/%C3%BC%231.txt");
  EXPECT_EQ(file_uri(std::string("/tmp/\xff")).value_or("<error>"), "file:///tmp/%FF");
  EXPECT_FALSE(file_uri("relative/file.txt"));
}

}  // namespace
}  // namespace velmora
