/*
 * Checks both directions of the reply format: write_from_app must give one exact text for each
 * reply, and read_from_app must accept more spellings than the writer produces. The first table
 * goes from value to text and back, so each of its entries tests writer and reader together. The
 * later tables feed only the reader, one with bodies it must take and one with bodies it must
 * refuse.
 */
#include "ipc/wire/from_app.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velmora::ipc {
namespace {

// Rules with a value set in every member that small_rules_json spells out, so a member lost on the
// way would show.
CatchRules small_rules() {
  CatchRules rules;
  rules.enabled = false;
  rules.extensions = {"zip"};
  rules.min_size = 10;
  rules.skip_sites = {"a.com"};
  return rules;
}

// Must stay in step with small_rules(): the golden bodies join this text in, and they are compared
// byte for byte.
constexpr const char* small_rules_json =
    R"({"enabled":false,"extensions":["zip"],"minSize":10,"skipSites":["a.com"]})";

// The body here is the one form the writer may produce, so it serves as expected output and as
// input.
struct Golden {
  FromApp reply;
  std::string body;
};

TEST(FromApp, EachReplyIsWrittenInItsFixedFormAndReadsBack) {
  const std::string rules = small_rules_json;
  // Absent optional values are written as null and never left out, and whole durations keep their
  // fraction, as in 60.0. The downloadId 18446744073709551615 is the largest 64-bit value, which
  // would not survive a detour through a double.
  const Golden cases[] = {
      {Pong{1, 1, "1.1.1", small_rules()},
       R"({"type":"pong","id":1,"version":1,"appVersion":"1.1.1","catchRules":)" + rules + "}"},
      {Pong{1, 1, "1.1.1", std::nullopt},
       R"({"type":"pong","id":1,"version":1,"appVersion":"1.1.1","catchRules":null})"},
      {Formats{2,
               "x1",
               "A \"talk\"",
               "Example",
               12.5,
               {FormatOption{"v1080", "video", "1080p", "mp4", "avc1", 5000},
                FormatOption{"file", "file", "Original file", "zip", std::nullopt, std::nullopt}},
               {Entry{1, "First", 60.0}, Entry{2, "Second", std::nullopt}}},
       R"({"type":"formats","id":2,"probeId":"x1","title":"A \"talk\"","site":"Example",)"
       R"("duration":12.5,"options":[{"id":"v1080","kind":"video","label":"1080p","ext":"mp4",)"
       R"("codec":"avc1","sizeEstimate":5000},{"id":"file","kind":"file",)"
       R"("label":"Original file","ext":"zip","codec":null,"sizeEstimate":null}],)"
       R"("entries":[{"index":1,"title":"First","duration":60.0},)"
       R"({"index":2,"title":"Second","duration":null}]})"},
      {Formats{3, "x2", "t", "s", std::nullopt, {}, {}},
       R"({"type":"formats","id":3,"probeId":"x2","title":"t","site":"s","duration":null,)"
       R"("options":[],"entries":[]})"},
      {Started{3, 18446744073709551615u, "film.mp4"},
       R"({"type":"started","id":3,"downloadId":18446744073709551615,"title":"film.mp4"})"},
      {Opened{7}, R"({"type":"opened","id":7})"},
      {ErrorReply{4, "bad_request", "Only http(s) links can be opened."},
       R"({"type":"error","id":4,"code":"bad_request","message":"Only http(s) links can be opened."})"},
      {Status{5, "downloading", 0.25},
       R"({"type":"status","downloadId":5,"state":"downloading","progress":0.25})"},
      {Status{5, "queued", std::nullopt},
       R"({"type":"status","downloadId":5,"state":"queued","progress":null})"},
      {Caught{6, true, small_rules()},
       R"({"type":"caught","id":6,"taken":true,"catchRules":)" + rules + "}"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.body);
    // The exact text is compared, so the order of the keys, the spacing and the number format all
    // count.
    EXPECT_EQ(write_from_app(c.reply), c.body);
    auto read = read_from_app(c.body);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.reply);
  }
}

// JSON has no way to write NaN. This case stands outside the golden table because the null reads
// back as an absent progress, which would not equal the reply that was written.
TEST(FromApp, ANonFiniteProgressIsWrittenAsNull) {
  EXPECT_EQ(write_from_app(Status{5, "done", std::nan("")}),
            R"({"type":"status","downloadId":5,"state":"done","progress":null})");
}

// The body comes first because it is only input here; writing the reply again may well give a
// different text.
struct Accepted {
  std::string body;
  FromApp reply;
};

TEST(FromApp, ReadsAnyKeyOrderTheArrayFormDefaultsAndUnknownKeys) {
  // Optional members may be missing or null, and unknown ones are skipped even when nested, which
  // includes an id on a status. In the array form the type comes first and the members follow in
  // their fixed order. Values are not judged: version 9, the state "anything" and the kind "odd"
  // are all taken. An empty catchRules object gives the default rules, and whitespace around the
  // body does no harm.
  const Accepted cases[] = {
      {R"({"id":7,"type":"opened"})", Opened{7}},
      {R"({"type":"opened","id":4294967295,"extra":[{"a":1},{"b":[2]}]})", Opened{4294967295}},
      {R"({"type":"status","downloadId":5,"state":"anything"})",
       Status{5, "anything", std::nullopt}},
      {R"({"type":"status","downloadId":5,"state":"done","progress":null,"id":3})",
       Status{5, "done", std::nullopt}},
      {R"({"type":"pong","id":1,"version":9,"appVersion":"2"})", Pong{1, 9, "2", std::nullopt}},
      {R"({"type":"pong","id":1,"version":1,"appVersion":"2","catchRules":null})",
       Pong{1, 1, "2", std::nullopt}},
      {R"({"type":"caught","id":1,"taken":false,"catchRules":{}})",
       Caught{1, false, make_default_catch_rules()}},
      {R"({"type":"formats","id":1,"probeId":"p","title":"t","site":"s","options":[],"entries":[]})",
       Formats{1, "p", "t", "s", std::nullopt, {}, {}}},
      {R"({"type":"formats","id":1,"probeId":"p","title":"t","site":"s","options":[{"id":"f",)"
       R"("kind":"odd","label":"l","ext":"e","shown":true}],"entries":[{"index":1,"title":"e"}]})",
       Formats{1,
               "p",
               "t",
               "s",
               std::nullopt,
               {FormatOption{"f", "odd", "l", "e", std::nullopt, std::nullopt}},
               {Entry{1, "e", std::nullopt}}}},
      {" \n{\"type\":\"opened\",\"id\":7}\r\t", Opened{7}},
      {R"(["opened",7])", Opened{7}},
      {R"(["pong",1,1,"1.1.1"])", Pong{1, 1, "1.1.1", std::nullopt}},
      {R"(["status",5,"done",null])", Status{5, "done", std::nullopt}},
      {R"(["caught",1,true,[false]])", Caught{1, true,
                                              [] {
                                                // The inner array [false] fills only the first
                                                // member, enabled; the others keep the values a new
                                                // CatchRules starts with.
                                                CatchRules rules;
                                                rules.enabled = false;
                                                return rules;
                                              }()}},
      {R"(["formats",1,"p","t","s",null,[["f","file","l","e",null,null]],[[1,"e",null]]])",
       Formats{1,
               "p",
               "t",
               "s",
               std::nullopt,
               {FormatOption{"f", "file", "l", "e", std::nullopt, std::nullopt}},
               {Entry{1, "e", std::nullopt}}}},
  };
  for (const Accepted& c : cases) {
    // Names the body in the output, since the cases share the same checks and would otherwise look
    // alike when one fails.
    SCOPED_TRACE(c.body);
    auto read = read_from_app(c.body);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.reply);
  }
}

TEST(FromApp, RefusesWhatBreaksTheConventions) {
  // An id must be a whole number from 0 to 4294967295, so -1, 4294967296 and 7.0 all fail. A known
  // key may come only once, even if its first value was null. Both lists of a formats reply are
  // required, and so are the rules of a caught reply, although a pong may go without them. Arrays
  // are stricter than objects about a status: without its progress it is refused here, while the
  // object form reads it. Extra items, as in ["opened",7,8], are refused too.
  const std::string refused[] = {
      "",
      "true",
      R"({"id":7})",
      R"({"type":"Opened","id":7})",
      R"({"type":"ping","id":7,"version":1})",
      R"({"type":"opened","type":"opened","id":7})",
      R"({"type":"opened","id":7,"id":7})",
      R"({"type":"opened","id":-1})",
      R"({"type":"opened","id":4294967296})",
      R"({"type":"opened","id":7.0})",
      R"({"type":"formats","id":1,"probeId":"p","title":"t","site":"s","entries":[]})",
      R"({"type":"formats","id":1,"probeId":"p","title":"t","site":"s","options":[]})",
      R"({"type":"status","downloadId":5,"state":"done","progress":null,"progress":1})",
      R"({"type":"caught","id":1,"taken":true,"catchRules":null})",
      R"({"type":"caught","id":1,"taken":true})",
      R"({"type":"caught","id":1,"taken":true,"catchRules":{"minSize":null}})",
      R"({"type":"started","id":1,"downloadId":-5,"title":"t"})",
      R"({"type":"opened","id":7}])",
      R"(["started",1,5])",
      R"(["status",5,"done"])",
      R"(["opened",7,8])",
      R"(["formats",1,"p","t","s",null,[["f","file","l","e"]],[]])",
      R"([])",
  };
  for (const std::string& body : refused) {
    // A plain EXPECT lets the loop go on, so one run lists every body that was wrongly accepted.
    EXPECT_FALSE(read_from_app(body).has_value()) << body;
  }
}

}  // namespace
}  // namespace velmora::ipc
