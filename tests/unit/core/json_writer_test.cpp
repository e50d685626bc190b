/*
 * Checks the JSON writer against exact output: number forms, compact and pretty layout, escapes
 * and the repair of broken UTF-8. Some tests parse the output again, so writer and parser have to
 * agree. Calls are chained on one Writer, and inside an object each value needs its name first,
 * through field or key.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/parser.h"
#include "core/json/writer.h"

namespace velmora::json {
namespace {

TEST(FormatDouble, ShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  // Several cases sit on either side of a change of notation: 1e15 is written out while 1e16 keeps
  // its exponent, and 0.00001 is plain while 0.000001 becomes 1e-6. Whole values keep ".0", which
  // marks them as floating point when read back.
  for (const Case& c :
       {Case{30.0, "30.0"}, Case{95.5, "95.5"}, Case{0.0, "0.0"}, Case{-0.0, "-0.0"},
        Case{0.1, "0.1"}, Case{-1.25, "-1.25"}, Case{1e15, "1000000000000000.0"},
        Case{1e16, "1e16"}, Case{1.5e17, "1.5e17"}, Case{0.0001, "0.0001"},
        Case{0.00001, "0.00001"}, Case{0.000001, "1e-6"}, Case{1.5e-7, "1.5e-7"},
        Case{123456.789, "123456.789"}, Case{5e-324, "5e-324"},
        Case{1.7976931348623157e308, "1.7976931348623157e308"},
        Case{0.30000000000000004, "0.30000000000000004"}}) {
    EXPECT_EQ(format_double(c.value), c.text);
    auto back = parse(c.text);
    ASSERT_TRUE(back.has_value()) << c.text;
    // -0.0 and 0.0 compare equal here, so the sign of zero is checked by the text comparison
    // above.
    EXPECT_EQ(back->as_number().to_double(), c.value) << c.text;
  }
}

TEST(Writer, CompactGoldenBytes) {
  Writer w;
  // JSON has no form for NaN or infinity, so both come out as null, just like an empty optional.
  w.begin_object()
      .field("type", "show")
      .field("id", 0u)
      .field("neg", std::int64_t{-5})
      .field("max", UINT64_MAX)
      .field("f", 30.0)
      .field("nan", std::nan(""))
      .field("inf", std::numeric_limits<double>::infinity())
      .field("none", std::optional<std::string>())
      .field("some", std::optional<std::uint32_t>(7))
      .field("list", std::vector<std::string>{"a", "b"})
      .field("empty", std::vector<int>{})
      .key("obj")
      .begin_object()
      .end_object()
      .field("t", true)
      .end_object();
  EXPECT_EQ(w.text(),
            R"({"type":"show","id":0,"neg":-5,"max":18446744073709551615,"f":30.0,"nan":null,)"
            R"("inf":null,"none":null,"some":7,"list":["a","b"],"empty":[],"obj":{},"t":true})");
}

TEST(Writer, PrettyGoldenBytes) {
  Writer w(Layout::pretty);
  // Empty lists and objects stay closed on one line, even in the pretty layout.
  w.begin_object()
      .field("a", 1)
      .field("list", std::vector<int>{1, 2})
      .field("empty", std::vector<int>{})
      .key("obj")
      .begin_object()
      .field("x", nullptr)
      .end_object()
      .key("none")
      .begin_object()
      .end_object()
      .end_object();
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"a\": 1,\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": [],\n"
            "  \"obj\": {\n"
            "    \"x\": null\n"
            "  },\n"
            "  \"none\": {}\n"
            "}");
}

TEST(Writer, EscapesOnlyWhatJsonRequires) {
  Writer w;
  // The NUL is appended separately because a string built from a literal ends at its first NUL.
  // Slash, 0x7f and é pass through as they are.
  w.value(std::string("q\" b\\ s/ \b\f\n\r\t \x01\x1f\x7f é ") + std::string(1, '\0'));
  EXPECT_EQ(w.text(), "\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t \\u0001\\u001f\x7f é \\u0000\"");
}

TEST(Writer, ReplacesInvalidUtf8InTexts) {
  Writer w;
  // The lone 0xFF becomes one U+FFFD, and the cut-off sequence E2 82 becomes one for both bytes.
  // The literal is split so that "b" is not read as a further hex digit.
  w.begin_array()
      .value(std::string_view("a\xFF"
                              "b\xE2\x82"))
      .end_array();
  EXPECT_EQ(w.text(),
            "[\"a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\"]");
}

TEST(Writer, WritesParsedTreesBackUnchanged) {
  // 18446744073709551616 is beyond 64 bits and must keep its digits, and 1.0 must not shrink to 1.
  const std::string text =
      R"({"a":[1,-2,3.5,18446744073709551616,"x\n",null,true],"b":{"c":{}},"d":1.0})";
  auto tree = parse(text);
  ASSERT_TRUE(tree.has_value());
  Writer w;
  w.value(*tree);
  EXPECT_EQ(w.text(), text);

  // Pretty output differs from the source in white space, so the trees are compared instead of the
  // texts.
  Writer pretty(Layout::pretty);
  pretty.value(*tree);
  EXPECT_EQ(parse(pretty.text()).value(), *tree);
}

}  // namespace
}  // namespace velmora::json
