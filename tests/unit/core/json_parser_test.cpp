/*
 * Pins down what the JSON parser accepts and how it refuses the rest, down to the wording and
 * position of the error. A table of broken texts runs through one parameterised test; the other
 * tests cover number kinds, escapes, the depth limit and repeated keys. The last two depend on the
 * options given by the caller, so those tests parse the same or similar text under different
 * options.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/parser.h"

namespace velmora::json {
namespace {

struct Refusal {
  std::string text;
  std::string fault;  // Error::text(), with the position
};

class ParserRefuses : public testing::TestWithParam<Refusal> {};

// Comparing the full text checks message, line and column in one go.
TEST_P(ParserRefuses, WithExactTextAndPosition) {
  auto result = parse(GetParam().text);
  ASSERT_FALSE(result.has_value()) << GetParam().text;
  EXPECT_EQ(result.error().text(), GetParam().fault) << GetParam().text;
}

// Lines count from 1, and the column is the number of bytes taken on that line, so empty text
// fails at column 0. In the row with "nope", the second line has its "n" at byte 17 and fails at
// byte 18, where "o" stands instead of "u". Bytes count, not characters: the broken pair after "a"
// is reported at column 3, its first byte. A byte order mark, a form feed and a comment are
// refused because JSON allows none of them outside strings.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserRefuses,
    testing::Values(
        Refusal{"", "EOF while parsing a value at line 1 column 0"},
        Refusal{"  \n ", "EOF while parsing a value at line 2 column 1"},
        Refusal{"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        Refusal{"x", "expected value at line 1 column 1"},
        Refusal{"{} x", "trailing characters at line 1 column 4"},
        Refusal{"1 2", "trailing characters at line 1 column 3"},
        Refusal{"{}\f", "trailing characters at line 1 column 3"},
        Refusal{"[1,]", "trailing comma at line 1 column 4"},
        Refusal{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        Refusal{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        Refusal{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        Refusal{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        Refusal{"{a:1}", "key must be a string at line 1 column 2"},
        Refusal{"[", "EOF while parsing a list at line 1 column 1"},
        Refusal{"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        Refusal{"\"abc", "EOF while parsing a string at line 1 column 4"},
        Refusal{
            "\"a\x01\"",
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        Refusal{"\"\\x\"", "invalid escape at line 1 column 3"},
        Refusal{"\"\\u12G4\"", "invalid escape at line 1 column 6"},
        Refusal{"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        Refusal{"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 7"},
        Refusal{"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
        Refusal{"\"a\xC3\x28\"", "invalid unicode code point at line 1 column 3"},
        Refusal{"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        Refusal{"tru", "EOF while parsing a value at line 1 column 3"},
        Refusal{"nul1", "expected ident at line 1 column 4"},
        Refusal{"01", "invalid number at line 1 column 2"},
        Refusal{"-", "EOF while parsing a value at line 1 column 1"},
        Refusal{"-a", "invalid number at line 1 column 2"},
        Refusal{"1.", "EOF while parsing a value at line 1 column 2"},
        Refusal{"1.e5", "invalid number at line 1 column 3"},
        Refusal{"1e", "EOF while parsing a value at line 1 column 2"},
        Refusal{"1e+x", "invalid number at line 1 column 4"},
        Refusal{"+1", "expected value at line 1 column 1"},
        Refusal{"1e400", "number out of range at line 1 column 5"},
        Refusal{"[1,\n  {\"a\" : [true, nope]}]", "expected ident at line 2 column 18"},
        Refusal{"// comment\n1", "expected value at line 1 column 1"}));

// Blank, tab, carriage return and line feed are the four characters JSON allows between tokens.
TEST(Parser, AcceptsOneValueWithJsonWhiteSpaceAround) {
  auto v = parse(" \t\r\n{\"a\" : [1, \"x\", null, true, false, {}]} \n");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  const Array& items = v->find("a")->as_array();
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[1].as_string(), "x");
  EXPECT_TRUE(items[2].is_null());
  EXPECT_TRUE(items[5].as_object().empty());
}

// The kind follows the spelling, not the value: "1.0" and "1e0" are fractions although both equal
// 1.
TEST(Parser, KeepsIntegersApartFromFractionsByHowTheyAreWritten) {
  struct Case {
    std::string text;
    Number::Kind kind;
  };
  // The edges of the 64-bit ranges are the cases to watch: 18446744073709551615 still fits
  // unsigned and one more is a big integer; -9223372036854775808 still fits signed and one less is
  // a big integer.
  for (const Case& c :
       {Case{"0", Number::Kind::unsigned_integer}, Case{"-0", Number::Kind::unsigned_integer},
        Case{"18446744073709551615", Number::Kind::unsigned_integer},
        Case{"-9223372036854775808", Number::Kind::negative_integer},
        Case{"18446744073709551616", Number::Kind::big_integer},
        Case{"-9223372036854775809", Number::Kind::big_integer},
        Case{"1.0", Number::Kind::fraction}, Case{"1e0", Number::Kind::fraction},
        Case{"-0.0", Number::Kind::fraction}, Case{"1E-2", Number::Kind::fraction}}) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->as_number().kind(), c.kind) << c.text;
  }
  EXPECT_EQ(parse("18446744073709551615")->as_number().u64(), UINT64_MAX);
  EXPECT_EQ(parse("-9223372036854775808")->as_number().i64(), INT64_MIN);
  // Written without a fraction, minus zero is an integer and loses its sign.
  EXPECT_EQ(parse("-0")->as_number().u64(), 0u);
  // Too large for 64 bits, so the digits are kept as text and nothing is rounded.
  EXPECT_EQ(parse("18446744073709551616")->as_number().big_digits(), "18446744073709551616");
  EXPECT_DOUBLE_EQ(parse("2.5e-3")->as_number().to_double(), 0.0025);
  // Too small a number quietly becomes zero, whereas 1e400 in the table above is refused as out of
  // range.
  EXPECT_EQ(parse("1e-400")->as_number().to_double(), 0.0);
}

TEST(Parser, DecodesEscapesAndKeepsRawUtf8) {
  auto v = parse(R"("a\"\\\/\b\f\n\r\t\u0041\u00e9\ud83d\ude00\u0000z ü")");
  ASSERT_TRUE(v.has_value()) << v.error().text();
  // The zero byte is added as a string of its own, because building a std::string from a literal
  // stops at the first zero.
  EXPECT_EQ(v->as_string(), std::string("a\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80") +
                                std::string(1, '\0') + "z \xC3\xBC");
}

TEST(Parser, DepthLimitCountsTheOutermostLevel) {
  ParseOptions options;
  // Lists and objects count alike: "[[{}]]" is exactly three levels deep. In the next text the
  // list inside the object is the fourth, and the error stands at its bracket, byte 8.
  options.max_depth = 3;
  EXPECT_TRUE(parse("[[{}]]", options).has_value());
  auto deep = parse("[[{\"a\":[]}]]", options);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().text(), "recursion limit exceeded at line 1 column 8");

  // The default refuses a 128th level.
  EXPECT_TRUE(parse(std::string(127, '[') + std::string(127, ']')).has_value());
  EXPECT_EQ(parse(std::string(128, '[') + std::string(128, ']')).error().message,
            "recursion limit exceeded");
}

TEST(Parser, RepeatedKeysFollowTheCallersChoice) {
  const std::string text = R"({"a":1,"b":2,"a":3})";

  // The first field is the depth limit, given here with the 127 levels that the default allows.
  ParseOptions refuse{127, DuplicateKeys::refuse};
  auto refused = parse(text, refuse);
  ASSERT_FALSE(refused.has_value());
  // Byte 16 is the closing quote of the second "a": the repeat is reported once the key is read,
  // before its value.
  EXPECT_EQ(refused.error().text(), "duplicate field `a` at line 1 column 16");

  ParseOptions keep_last{127, DuplicateKeys::keep_last};
  auto last = parse(text, keep_last);
  ASSERT_TRUE(last.has_value());
  ASSERT_EQ(last->as_object().size(), 2u);
  // The entry stays in the place of the first "a" but has the value of the last, so the order of
  // keys is that of their first appearance.
  EXPECT_EQ(last->as_object()[0].key, "a");
  EXPECT_EQ(last->as_object()[0].value.as_number().u64(), 3u);

  // Without options all three entries are kept, and find() has to return the last "a", so a lookup
  // gives the same value as with keep_last.
  auto all = parse(text);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->as_object().size(), 3u);
  EXPECT_EQ(all->find("a")->as_number().u64(), 3u);
}

// Enough keys that a different way of finding repeats may be in use than for a handful; the
// outcome must be the same.
TEST(Parser, RepeatedKeysAreFoundInLargeObjects) {
  std::string text = "{";
  for (int i = 0; i < 500; ++i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  // k7 was the eighth key and had the value 7. Repeated after 499 others, it lies far from its
  // first place.
  text += "\"k7\":0}";
  ParseOptions refuse{127, DuplicateKeys::refuse};
  EXPECT_EQ(parse(text, refuse).error().message, "duplicate field `k7`");
  ParseOptions keep_last{127, DuplicateKeys::keep_last};
  auto v = parse(text, keep_last);
  ASSERT_TRUE(v.has_value());
  // 501 entries were written and one of them was a repeat, so 500 remain, with k7 at its later
  // value 0.
  EXPECT_EQ(v->as_object().size(), 500u);
  EXPECT_EQ(v->find("k7")->as_number().u64(), 0u);
}

}  // namespace
}  // namespace velmora::json
