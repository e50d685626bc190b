#include "core/unicode.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::unicode {
namespace {

using namespace std::string_view_literals;

#define FFFD "\xEF\xBF\xBD"

struct Utf8Case {
  std::string_view name;
  std::string_view input;
  std::size_t valid_up_to;
  std::string_view lossy;
  std::size_t chars;
};

const Utf8Case utf8_cases[] = {
    {"empty", "", 0, "", 0},
    {"ascii with nul", "a\0b"sv, 3, "a\0b"sv, 3},
    {"two three four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 9,
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 3},
    {"range edges", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 17,
     "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 7},
    {"four byte edges", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 8, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     2},
    // Past the eight-byte ASCII run, then a fault in the middle of the next run.
    {"long ascii runs", "abcdefghij\xC3\xA9klmnopqrst\xFFuvwxyz0123", 22,
     "abcdefghij\xC3\xA9klmnopqrst" FFFD "uvwxyz0123", 32},
    {"fault right after eight ascii", "abcdefgh\x80", 8, "abcdefgh" FFFD, 9},
    {"truncated four byte at end", "\xF0\x9F\x98", 0, FFFD, 1},
    {"truncated after ascii", "a\xF0\x9F\x98", 1, "a" FFFD, 2},
    {"truncated before ascii", "\xF0\x9F\x98z", 0, FFFD "z", 2},
    {"truncated before valid", "\xE2\x82\xE2\x82\xAC", 0, FFFD "\xE2\x82\xAC", 2},
    {"overlong two byte", "\xC0\xAF", 0, FFFD FFFD, 2},
    {"overlong C1", "\xC1\xBF", 0, FFFD FFFD, 2},
    {"overlong three byte", "\xE0\x80\xAF", 0, FFFD FFFD FFFD, 3},
    {"overlong four byte", "\xF0\x80\x80\xAF", 0, FFFD FFFD FFFD FFFD, 4},
    {"high surrogate", "\xED\xA0\x80", 0, FFFD FFFD FFFD, 3},
    {"low surrogate", "x\xED\xBF\xBF", 1, "x" FFFD FFFD FFFD, 4},
    {"above 10FFFF", "\xF4\x90\x80\x80", 0, FFFD FFFD FFFD FFFD, 4},
    {"F5 lead", "\xF5\x80\x80\x80", 0, FFFD FFFD FFFD FFFD, 4},
    {"FF and FE", "\xFF\xFE", 0, FFFD FFFD, 2},
    {"lone continuations", "\x80\xBF", 0, FFFD FFFD, 2},
    {"mixed faults", "a\xF1\x80\x80\xE1\x80\xC2x\x80y\x80\xBFz", 1,
     "a" FFFD FFFD FFFD "x" FFFD "y" FFFD FFFD "z", 10},
};

TEST(UnicodeUtf8, ValidityLossyDecodingAndCounting) {
  for (const Utf8Case& c : utf8_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_valid_up_to(c.input), c.valid_up_to);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid_up_to == c.input.size());
    EXPECT_EQ(decode_utf8_lossy(c.input), c.lossy);
    EXPECT_EQ(count_chars(c.input), c.chars);
    EXPECT_EQ(count_chars(c.lossy), c.chars);
  }
}

// Every scalar value encodes to one valid character and survives both UTF-16 forms.
TEST(UnicodeUtf8, EveryScalarValueRoundTrips) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c == 0xD800) c = 0xE000;
    std::string utf8;
    append_utf8(utf8, c);
    ASSERT_TRUE(is_valid_utf8(utf8)) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(count_chars(utf8), 1u) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(utf16le_to_utf8(utf8_to_utf16le(utf8)), utf8) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(utf16_to_utf8(utf8_to_utf16(utf8)), utf8) << std::hex << static_cast<unsigned>(c);
  }
}

TEST(UnicodeUtf8, AppendReplacesNonScalarValues) {
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string out = "x";
    append_utf8(out, c);
    EXPECT_EQ(out, "x" FFFD);
  }
}

// All 2^24 three-byte inputs: the validating, decoding and counting functions agree with each
// other, and the number of valid inputs is the one the encoding rules allow.
TEST(UnicodeUtf8, AllThreeByteInputsAreReadConsistently) {
  std::size_t valid_count = 0;
  std::string input(3, '\0');
  for (std::uint32_t n = 0; n < (1u << 24); ++n) {
    input[0] = static_cast<char>(n >> 16);
    input[1] = static_cast<char>(n >> 8);
    input[2] = static_cast<char>(n);
    const std::size_t valid = utf8_valid_up_to(input);
    if (valid == 3) {
      ++valid_count;
      continue;
    }
    const std::string lossy = decode_utf8_lossy(input);
    ASSERT_TRUE(is_valid_utf8(lossy)) << n;
    ASSERT_EQ(lossy.substr(0, valid), input.substr(0, valid)) << n;
    ASSERT_EQ(count_chars(lossy), count_chars(input)) << n;
  }
  // ASCII x3, ASCII + two-byte either way, and one three-byte character that is not a surrogate.
  EXPECT_EQ(valid_count, 128u * 128 * 128 + 2 * 128 * 1920 + (0x10000 - 0x800 - 0x800));
}

struct TrimCase {
  std::string_view input;
  std::string_view both;
  std::string_view start;
  std::string_view end;
};

TEST(UnicodeWhiteSpace, Trim) {
  const TrimCase cases[] = {
      {"", "", "", ""},
      {" \t\n\v\f\r", "", "", ""},
      {"  a b  ", "a b", "a b  ", "  a b"},
      {"\u3000x\u3000", "x", "x\u3000", "\u3000x"},
      {"\u00A0\u0085 x \u2029\u1680", "x", "x \u2029\u1680", "\u00A0\u0085 x"},
      {"\u2000\u200A\u202F\u205F\u2028x", "x", "x", "\u2000\u200A\u202F\u205F\u2028x"},
      // Not White_Space: information separators, zero width space, byte order mark.
      {"\x1Cx\x1F", "\x1Cx\x1F", "\x1Cx\x1F", "\x1Cx\x1F"},
      {"\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF", "\u200Bx\uFEFF"},
      // A Latin-1 no-break space byte, and a cut-off U+3000, are ill-formed and stay.
      {" \xA0 x \xA0 ", "\xA0 x \xA0", "\xA0 x \xA0 ", " \xA0 x \xA0"},
      {" \xE3\x80 ", "\xE3\x80", "\xE3\x80 ", " \xE3\x80"},
      // Trailing bytes that look like the tail of a white space character but belong to À.
      {"x\xC3\x80\x80", "x\xC3\x80\x80", "x\xC3\x80\x80", "x\xC3\x80\x80"},
      // White space right after a broken lead byte is still white space, as forward decoding
      // reads it.
      {"x\xE2\xC2\x85", "x\xE2", "x\xE2\xC2\x85", "x\xE2"},
      {"x\xF0\xE3\x80\x80", "x\xF0", "x\xF0\xE3\x80\x80", "x\xF0"},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(trim_white_space(c.input), c.both);
    EXPECT_EQ(trim_white_space_start(c.input), c.start);
    EXPECT_EQ(trim_white_space_end(c.input), c.end);
  }
}

TEST(UnicodeWhiteSpace, Split) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space(""), Pieces{});
  EXPECT_EQ(split_white_space(" \u3000\u00A0 "), Pieces{});
  EXPECT_EQ(split_white_space("one"), Pieces{"one"});
  EXPECT_EQ(split_white_space(" a\u3000b\t\tc \xA0 d\u0085"), (Pieces{"a", "b", "c", "\xA0", "d"}));
  EXPECT_EQ(split_white_space("\xE3\x80x\u2003\xC3\xA9"), (Pieces{"\xE3\x80x", "\xC3\xA9"}));
}

TEST(UnicodeChars, CutNeverSplitsACharacter) {
  const std::string_view text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::string_view prefixes[] = {"", "a", "a\xC3\xA9", "a\xC3\xA9\xE2\x82\xAC", text};
  EXPECT_EQ(count_chars(text), 4u);
  for (std::size_t n = 0; n < std::size(prefixes); ++n) {
    EXPECT_EQ(cut_chars(text, n), prefixes[n]) << n;
  }
  EXPECT_EQ(cut_chars(text, 100), text);

  // Ill-formed input is cut at the same boundaries lossy decoding uses.
  EXPECT_EQ(cut_chars("\xF0\x9F\x98xy", 1), "\xF0\x9F\x98");
  EXPECT_EQ(cut_chars("\xF0\x9F\x98xy", 2), "\xF0\x9F\x98x");
  EXPECT_EQ(cut_chars("\xC0\xAF", 1), "\xC0");
}

TEST(UnicodeCase, ToLowerUsesFullRootMapping) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Hello, WORLD", "hello, world"},
      {"\xC3\x80\xC3\x89\xC3\x8E", "\xC3\xA0\xC3\xA9\xC3\xAE"},  // ÀÉÎ
      {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + combining dot
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},                  // ΟΣ -> ος, final sigma
      {"\xE1\xBA\x9E", "\xC3\x9F"},                              // capital sharp s
      {"A\xFF-B", "a" FFFD "-b"},
  };
  for (const auto& [input, lower] : cases) {
    EXPECT_EQ(to_lower(input), lower) << input;
  }
}

TEST(UnicodeCase, AsciiHelpersLeaveOtherBytesAlone) {
  EXPECT_EQ(ascii_lower('Q'), 'q');
  EXPECT_EQ(ascii_lower('['), '[');
  EXPECT_EQ(ascii_lowercase("AbZ@[\xC3\x80"), "abz@[\xC3\x80");
  EXPECT_EQ(ascii_uppercase("aBz`{\xC3\xA0"), "ABZ`{\xC3\xA0");

  EXPECT_TRUE(equals_ignore_ascii_case("Content-Type", "content-TYPE"));
  EXPECT_FALSE(equals_ignore_ascii_case("\xC3\x80", "\xC3\xA0"));
  EXPECT_FALSE(equals_ignore_ascii_case("@", "`"));
  EXPECT_FALSE(equals_ignore_ascii_case("abc", "ab"));

  EXPECT_TRUE(starts_with_ignore_ascii_case("HTTPS://x", "https:"));
  EXPECT_FALSE(starts_with_ignore_ascii_case("htt", "https"));
  EXPECT_TRUE(ends_with_ignore_ascii_case("video.MP4", ".mp4"));
  EXPECT_FALSE(ends_with_ignore_ascii_case("mp4", ".mp4"));
  EXPECT_TRUE(ends_with_ignore_ascii_case("x", ""));
}

TEST(UnicodeUtf16, LittleEndianBothWays) {
  // "A€😀": U+0041, U+20AC, then the pair D83D DE00.
  const std::string_view utf8 = "A\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::string_view utf16le = "A\0\xAC\x20\x3D\xD8\x00\xDE"sv;
  EXPECT_EQ(utf8_to_utf16le(utf8), utf16le);
  EXPECT_EQ(utf16le_to_utf8(utf16le), utf8);
  EXPECT_EQ(utf8_to_utf16(utf8), u"A\u20AC\U0001F600");
  EXPECT_EQ(utf8_to_utf16le(""), "");
  EXPECT_EQ(utf16le_to_utf8(""), "");
}

TEST(UnicodeUtf16, IllFormedInputBecomesReplacementCharacters) {
  const std::pair<std::string_view, std::string_view> from_utf16le[] = {
      {"\x3D\xD8"sv, FFFD},                         // high surrogate at the end
      {"\x00\xDE"sv, FFFD},                         // lone low surrogate
      {"\x3D\xD8\x41\0"sv, FFFD "A"},               // high surrogate, then no low one
      {"\x3D\xD8\x00\xE0"sv, FFFD "\xEE\x80\x80"},  // high surrogate, then U+E000
      {"\x3D\xD8\x3D\xD8\x00\xDE"sv, FFFD "\xF0\x9F\x98\x80"},
      {"\x00\xDE\x3D\xD8"sv, FFFD FFFD},  // pair in the wrong order
      {"A\0B"sv, "A" FFFD},               // odd length
      {"\x3D"sv, FFFD},
  };
  for (const auto& [input, expected] : from_utf16le) {
    EXPECT_EQ(utf16le_to_utf8(input), expected) << testing::PrintToString(std::string(input));
  }
  EXPECT_EQ(utf16_to_utf8(u"x\xDC00y"), "x" FFFD "y");

  EXPECT_EQ(utf8_to_utf16le("\xF0\x9F\x98z"), "\xFD\xFFz\0"sv);
  EXPECT_EQ(utf8_to_utf16le("\xED\xA0\x80"), "\xFD\xFF\xFD\xFF\xFD\xFF"sv);
}

}  // namespace
}  // namespace velmora::unicode
