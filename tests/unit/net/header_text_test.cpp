/*
 * Checks the two helpers for header values: one tells whether a value is plain header text, the
 * other reads an unsigned decimal number or gives nothing.
 */
#include "net/header_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace velmora {
namespace {

using namespace std::string_view_literals;

TEST(HeaderText, AcceptsVisibleAsciiAndTabOnly) {
  EXPECT_TRUE(is_header_text(""));
  EXPECT_TRUE(is_header_text("bytes 0-0/12345"));
  EXPECT_TRUE(is_header_text(" ~\t!"));
  EXPECT_FALSE(is_header_text("caf\xC3\xA9"));
  EXPECT_FALSE(is_header_text("a\x7F"));
  EXPECT_FALSE(is_header_text("a\x1F"));
  // The sv suffix keeps the NUL and the b after it inside the view.
  EXPECT_FALSE(is_header_text("a\0b"sv));
}

TEST(HeaderText, ReadsPlainDecimalNumbersOnly) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> number;
  };
  // 18446744073709551615 is the largest 64-bit value; one more gives nothing instead of wrapping
  // round to 0. One plus sign and leading zeros pass, spaces don't.
  const Case cases[] = {
      {"25", 25},
      {"+25", 25},
      {"0", 0},
      {"0007", 7},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", std::nullopt},
      {"25 ", std::nullopt},
      {" 25", std::nullopt},
      {"-1", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"0x19", std::nullopt},
      {"1,000", std::nullopt},
      {"++1", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_header_number(c.text), c.number) << c.text;
}

}  // namespace
}  // namespace velmora
