/*
 * Checks how JSON text becomes typed records: which members must be present, how unknown and
 * repeated ones are treated, how number ranges are kept and how each fault is worded. The read
 * overloads tie the members of Part, Mode and Sample to names. read_sample parses a text and hands
 * the tree to the Sample overload, which reaches the other two through its fields. Faults are
 * compared as exact text, so a change of wording in the reader shows up here.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/json/record_reader.h"

namespace velmora::json {
namespace {

// A small record shaped like the program's own: required, optional and
// defaulted members, a nested list of records and a choice.
enum class Mode { fast, slow };
// The position of a name is the value of its enumerator, because read casts the index straight to
// Mode. "slow" is at index 1 and so becomes Mode::slow; reordering only one of the two lists would
// swap the meanings.
constexpr std::array<std::string_view, 2> mode_names = {"fast", "slow"};

struct Part {
  std::uint64_t start = 0;
  std::optional<std::string> name;
};

struct Sample {
  std::uint32_t id = 0;
  std::string title;
  std::optional<std::uint64_t> total;
  std::vector<Part> parts;
  Mode mode = Mode::fast;
  // A plain integer, not a std::optional: when the member is absent this initial value is the
  // result.
  std::uint16_t port = 80;
  double ratio = 0;
};

// The required and optional calls only bind names to the members of out; v is first looked at in
// r.read. The text given to the reader is what type faults end with, as in "expected struct Part".
Status read(const Value& v, Part& out) {
  RecordReader r("struct Part");
  r.required("start", out.start).optional("name", out.name);
  return r.read(v);
}

// Looks the string up in mode_names and casts its index. On a fault it returns before the cast, so
// out keeps the value it had.
Status read(const Value& v, Mode& out) {
  std::size_t index = 0;
  if (auto s = read_choice(v, mode_names, index); !s) return s;
  out = static_cast<Mode>(index);
  return {};
}

// Optional means that a member may be absent, not that null fits each type: total has room for
// null, but null for parts is a fault.
Status read(const Value& v, Sample& out) {
  RecordReader r("struct Sample");
  r.required("id", out.id)
      .required("title", out.title)
      .optional("total", out.total)
      .optional("parts", out.parts)
      .optional("mode", out.mode)
      .optional("port", out.port)
      .optional("ratio", out.ratio);
  return r.read(v);
}

// Parse faults and record faults come back as the same Error, so one table can hold both malformed
// text and wrong members.
std::expected<Sample, Error> read_sample(std::string_view text) {
  return read_document<Sample>(text, ParseOptions{},
                               [](const Value& v, Sample& s) { return read(v, s); });
}

TEST(RecordReader, ReadsMembersInAnyOrderAndSkipsUnknownOnes) {
  // The members come in another order than they are registered, and "extra" nests a list and an
  // object that have to be skipped whole. ratio is written as 2 to show that an integer is
  // accepted for a double.
  auto s = read_sample(R"({"mode":"slow","extra":{"deep":[1,{"x":null}]},"title":"t","id":7,)"
                       R"("parts":[{"name":null,"start":3},{"start":4,"name":"b"}],"ratio":2})");
  ASSERT_TRUE(s.has_value()) << s.error().text();
  EXPECT_EQ(s->id, 7u);
  EXPECT_EQ(s->mode, Mode::slow);
  EXPECT_FALSE(s->total.has_value());
  ASSERT_EQ(s->parts.size(), 2u);
  EXPECT_FALSE(s->parts[0].name.has_value());
  EXPECT_EQ(s->parts[1].name, "b");
  EXPECT_EQ(s->port, 80);  // absent: the default stays
  EXPECT_EQ(s->ratio, 2.0);
}

TEST(RecordReader, FaultTexts) {
  struct Case {
    std::string text;
    std::string fault;
  };
  // The numbers sit just outside their types: 4294967296 is one above the u32 maximum, 65536 one
  // above u16 and 18446744073709551616 one above u64. 1e0 is refused for an integer although its
  // value is whole, and the fault prints it as 1.0.
  const Case cases[] = {
      {R"({"title":"t"})", "missing field `id`"},
      {R"({"id":1,"title":"t","id":2})", "duplicate field `id`"},
      {R"({"id":-1,"title":"t"})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":4294967296,"title":"t"})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":720.0,"title":"t"})", "invalid type: floating point `720.0`, expected u32"},
      {R"({"id":1e0,"title":"t"})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"7","title":"t"})", "invalid type: string \"7\", expected u32"},
      {R"({"id":1,"title":null})", "invalid type: null, expected a string"},
      {R"({"id":1,"title":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"id":1,"title":"t","total":18446744073709551616})",
       "invalid value: integer `18446744073709551616`, expected u64"},
      {R"({"id":1,"title":"t","port":65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"id":1,"title":"t","parts":null})", "invalid type: null, expected a sequence"},
      {R"({"id":1,"title":"t","parts":[null]})", "invalid type: null, expected struct Part"},
      {R"({"id":1,"title":"t","parts":[{"name":"x"}]})", "missing field `start`"},
      {R"({"id":1,"title":"t","mode":"Slow"})",
       "unknown variant `Slow`, expected `fast` or `slow`"},
      {R"({"id":1,"title":"t","ratio":"x\"y\n"})",
       "invalid type: string \"x\\\"y\\n\", expected f64"},
      {R"([1,"t"])", "invalid type: sequence, expected struct Sample"},
      {R"("x")", "invalid type: string \"x\", expected struct Sample"},
      {R"({"id":{},"title":"t"})", "invalid type: map, expected u32"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : cases) {
    auto s = read_sample(c.text);
    ASSERT_FALSE(s.has_value()) << c.text;
    // A parse fault carries its position in the text, as the last case does, while the record
    // faults have none.
    EXPECT_EQ(s.error().text(), c.fault) << c.text;
  }
}

TEST(RecordReader, RepeatedUnknownKeysAreNotFaults) {
  // Only registered names are checked for repeats: "x" may come twice, whereas a second "id" is a
  // fault.
  EXPECT_TRUE(read_sample(R"({"x":1,"id":1,"x":2,"title":"t"})").has_value());
}

TEST(RecordReader, FirstFaultInDocumentOrderWins) {
  // Both members are wrong. "id" is registered first but "title" is written first, so the order of
  // the text decides.
  auto s = read_sample(R"({"title":5,"id":-1})");
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().message, "invalid type: integer `5`, expected a string");
}

// Signed types are tried at their lowest value and one past their highest: 2147483648 is INT32_MAX
// + 1 and has to be refused, not wrapped to a negative number.
TEST(RecordReader, IntegerWidths) {
  std::int32_t i32 = 0;
  EXPECT_TRUE(read(parse("-2147483648").value(), i32).has_value());
  EXPECT_EQ(i32, INT32_MIN);
  EXPECT_EQ(read(parse("2147483648").value(), i32).error().message,
            "invalid value: integer `2147483648`, expected i32");
  std::int64_t i64 = 0;
  EXPECT_TRUE(read(parse("-9223372036854775808").value(), i64).has_value());
  EXPECT_EQ(read(parse("9223372036854775808").value(), i64).error().message,
            "invalid value: integer `9223372036854775808`, expected i64");
  std::uint8_t u8 = 0;
  EXPECT_EQ(read(parse("300").value(), u8).error().message,
            "invalid value: integer `300`, expected u8");
  double d = 0;
  EXPECT_TRUE(read(parse("30").value(), d).has_value());
  EXPECT_EQ(d, 30.0);
}

TEST(RecordReader, PositionalFormOnlyWhenAllowed) {
  Part p;
  RecordReader strict("struct Part");
  strict.required("start", p.start).optional("name", p.name);
  // Without allow_positional an array is a type fault, even when its elements would fit the fields
  // in order.
  EXPECT_EQ(strict.read(parse(R"([1,"a"])").value()).error().message,
            "invalid type: sequence, expected struct Part");

  auto read_positional = [](std::string_view text, Part& out) {
    RecordReader r("struct Part");
    // Elements fill the fields in order of registration, so [1,"a"] gives start 1 and name "a".
    // [2] passes because only the optional tail is left off; no elements or three are length
    // faults.
    r.required("start", out.start).optional("name", out.name).allow_positional();
    return r.read(parse(text).value());
  };
  ASSERT_TRUE(read_positional(R"([1,"a"])", p).has_value());
  EXPECT_EQ(p.start, 1u);
  EXPECT_EQ(p.name, "a");
  EXPECT_TRUE(read_positional("[2]", p).has_value());
  EXPECT_EQ(read_positional("[]", p).error().message,
            "invalid length 0, expected struct Part with 2 elements");
  EXPECT_EQ(read_positional(R"([1,"a",3])", p).error().message,
            "invalid length 3, expected struct Part with 2 elements");

  // Where every field must be written, an optional one may be null but not left off.
  auto read_whole = [](std::string_view text, Part& out) {
    // With every_field_written the length must match the number of fields: [3,null] has both, [3]
    // lacks one.
    RecordReader r("struct Part");
    r.required("start", out.start)
        .optional("name", out.name)
        .allow_positional(RecordReader::Tail::every_field_written);
    return r.read(parse(text).value());
  };
  EXPECT_TRUE(read_whole("[3,null]", p).has_value());
  EXPECT_EQ(read_whole("[3]", p).error().message,
            "invalid length 1, expected struct Part with 2 elements");

  // A tagged array hands over the elements after its tag.
  const Value tagged = parse(R"(["part",4,"b"])").value();
  RecordReader r("struct Part");
  r.required("start", p.start).optional("name", p.name);
  // subspan(1) drops "part" and leaves 4 and "b" for the two fields. The span only points into
  // tagged, which therefore has to stay alive during the read.
  ASSERT_TRUE(r.read_elements(std::span(tagged.as_array()).subspan(1)).has_value());
  EXPECT_EQ(p.start, 4u);
  EXPECT_EQ(p.name, "b");
}

TEST(RecordReader, TagOfAVariantRecord) {
  constexpr std::array<std::string_view, 2> kinds = {"file", "media"};
  auto tag = [&](std::string_view text) {
    // Gives the index of the tag in kinds, so "media" is 1. The tag need not be the first member.
    return read_tag(parse(text).value(), "type", kinds, "internally tagged enum Job");
  };
  EXPECT_EQ(tag(R"({"a":1,"type":"media"})").value(), 1u);
  EXPECT_EQ(tag(R"({"a":1})").error().message, "missing field `type`");
  EXPECT_EQ(tag(R"({"type":"file","type":"file"})").error().message, "duplicate field `type`");
  EXPECT_EQ(tag(R"({"type":"File"})").error().message,
            "unknown variant `File`, expected `file` or `media`");
  EXPECT_EQ(tag("null").error().message, "invalid type: null, expected internally tagged enum Job");

  constexpr std::array<std::string_view, 3> three = {"a", "b", "c"};
  std::size_t index = 0;
  // Two choices are joined with "or", while three switch the wording to "expected one of".
  EXPECT_EQ(read_choice(Value("d"), three, index).error().message,
            "unknown variant `d`, expected one of `a`, `b`, `c`");
}

}  // namespace
}  // namespace velmora::json
