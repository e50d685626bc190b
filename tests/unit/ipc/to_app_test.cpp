/*
 * Holds the wire text of the requests to the app to exact examples. Requests in their fixed form
 * are written and compared byte by byte, then read back to an equal record. Other spellings are
 * only read: some must give a stated request, others must be refused. The last test pins the
 * deepest nesting the reader accepts.
 */
#include "ipc/wire/to_app.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora::ipc {
namespace {

// The quote in the value forces an escape in the JSON, and the half second is exact in binary, so
// the number survives writing and reading unchanged.
const Cookie session{"sid", "a\"b", "a.example", "/", true, 1700000000.5};
const Cookie no_expiry{"n", "v", "d", "/", false, std::nullopt};

struct Golden {
  ToApp request;
  std::string body;
};

TEST(ToApp, EachRequestIsWrittenInItsFixedFormAndReadsBack) {
  // The ids and sizes include the largest values of their types: 4294967295 is 2^32 - 1 and
  // 18446744073709551615 is 2^64 - 1. The latter needs all 64 bits, so going through a double
  // would lose it. Absent optional values are written as null, not left out.
  const Golden cases[] = {
      {Ping{3, 2}, R"({"type":"ping","id":3,"version":2})"},
      {Probe{1, "https://a.example/f.zip", "https://a.example/", {session}},
       R"({"type":"probe","id":1,"url":"https://a.example/f.zip","pageUrl":"https://a.example/",)"
       R"("cookies":[{"name":"sid","value":"a\"b","domain":"a.example","path":"/",)"
       R"("secure":true,"expires":1700000000.5}]})"},
      {Download{4, "x1", "v1080", 192, true},
       R"({"type":"download","id":4,"probeId":"x1","optionId":"v1080","mp3Bitrate":192,"force":true})"},
      {Download{4, "x1", "file", std::nullopt, false},
       R"({"type":"download","id":4,"probeId":"x1","optionId":"file","mp3Bitrate":null,"force":false})"},
      {SendUrl{5, "https://a/", std::nullopt, {}},
       R"({"type":"sendUrl","id":5,"url":"https://a/","pageUrl":null,"cookies":[]})"},
      {Show{0}, R"({"type":"show","id":0})"},
      {Catch{4294967295,
             "https://a/f.zip",
             "https://a/",
             "f.zip",
             std::nullopt,
             "application/zip",
             {no_expiry}},
       R"({"type":"catch","id":4294967295,"url":"https://a/f.zip","pageUrl":"https://a/",)"
       R"("fileName":"f.zip","size":null,"mime":"application/zip","cookies":[{"name":"n",)"
       R"("value":"v","domain":"d","path":"/","secure":false,"expires":null}]})"},
      {Catch{6, "u", std::nullopt, std::nullopt, 18446744073709551615u, std::nullopt, {}},
       R"({"type":"catch","id":6,"url":"u","pageUrl":null,"fileName":null,)"
       R"("size":18446744073709551615,"mime":null,"cookies":[]})"},
      {Add{1, "https://a/", std::nullopt, false},
       R"({"type":"add","id":1,"url":"https://a/","folder":null,"start":false})"},
      {Add{1, "https://a/", "/home/u/Films", true},
       R"({"type":"add","id":1,"url":"https://a/","folder":"/home/u/Films","start":true})"},
      // Escapes: quote, backslash and control characters; the solidus and non-ASCII stay raw.
      {SendUrl{7, "a\"b\\c/d\x01\xC3\xA9\n\t", "p", {}},
       "{\"type\":\"sendUrl\",\"id\":7,\"url\":\"a\\\"b\\\\c/d\\u0001\xC3\xA9\\n\\t\","
       "\"pageUrl\":\"p\",\"cookies\":[]}"},
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(write_to_app(c.request), c.body);
    auto read = read_to_app(c.body);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.request);
  }
  // The text {"type":"show","id":0} has 22 characters, so nothing is added around it: no spaces,
  // line end or terminator.
  EXPECT_EQ(write_to_app(Show{0}).size(), 22u);
}

struct Accepted {
  std::string body;
  ToApp request;
};

TEST(ToApp, ReadsAnyKeyOrderTheArrayFormDefaultsAndUnknownKeys) {
  const Accepted cases[] = {
      {R"({"id":3,"type":"ping","version":2})", Ping{3, 2}},
      {R"({"type":"show","id":1,"x":{"a":[1,{"b":null}]},"y":[[]]})", Show{1}},
      {R"({"type":"catch","id":1,"url":"u","size":0})",
       Catch{1, "u", std::nullopt, std::nullopt, 0, std::nullopt, {}}},
      {R"({"type":"catch","id":1,"url":"u","size":null,"fileName":null,"pageUrl":null})",
       Catch{1, "u", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}}},
      {R"({"type":"download","id":2,"probeId":"x1","optionId":"file"})",
       Download{2, "x1", "file", std::nullopt, false}},
      {R"({"type":"add","id":1,"url":"https://a/"})", Add{1, "https://a/", std::nullopt, false}},
      {R"({"type":"sendUrl","id":1,"url":"https://a/"})",
       SendUrl{1, "https://a/", std::nullopt, {}}},
      {R"({"type":"probe","id":1,"url":"u","pageUrl":"p","cookies":[]})", Probe{1, "u", "p", {}}},
      {R"({"type":"probe","id":1,"url":"u","pageUrl":"p","cookies":[{"name":"n","value":"v",)"
       R"("domain":"d","path":"/","secure":false,"expires":1700000000,"sameSite":"lax"}]})",
       Probe{1, "u", "p", {Cookie{"n", "v", "d", "/", false, 1700000000.0}}}},
      {" \t\r\n{\"type\":\"show\",\"id\":9}\n ", Show{9}},
      {R"(["ping",1,2])", Ping{1, 2}},
      {R"(["add",1,"https://a/"])", Add{1, "https://a/", std::nullopt, false}},
      {R"(["probe",1,"u","p",[["n","v","d","/",false]]])",
       Probe{1, "u", "p", {Cookie{"n", "v", "d", "/", false, std::nullopt}}}},
  };
  for (const Accepted& c : cases) {
    SCOPED_TRACE(c.body);
    auto read = read_to_app(c.body);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, c.request);
  }
}

TEST(ToApp, RefusesWhatBreaksTheConventions) {
  // An id takes plain integers up to 4294967295, so 1.0 and 1e0 fail although they equal 1. Fields
  // with a default, such as cookies, force and start, may be left out but not be null. A repeated
  // key fails even with the same value, and so does text after the message. The invalid UTF-8 sits
  // under the unknown key x, so skipped values are checked too. In array form ["show"] lacks the
  // id and ["show",1,2] has one value too many.
  const std::string refused[] = {
      "",
      "null",
      "7",
      R"("show")",
      "{}",
      R"({"id":1})",
      R"({"type":1,"id":1})",
      R"({"type":"Ping","id":1,"version":1})",
      R"({"type":"pong","id":1,"version":1})",
      R"({"type":"ping","type":"ping","id":1,"version":1})",
      R"({"type":"ping","id":1,"id":1,"version":1})",
      R"({"type":"ping","id":1})",
      R"({"type":"show","id":4294967296})",
      R"({"type":"show","id":-1})",
      R"({"type":"show","id":1.0})",
      R"({"type":"show","id":1e0})",
      R"({"type":"show","id":"1"})",
      R"({"type":"show","id":null})",
      R"({"type":"catch","id":1,"url":"u","size":-1})",
      R"({"type":"catch","id":1,"url":"u","size":1.5})",
      R"({"type":"catch","id":1,"url":"u","cookies":null})",
      R"({"type":"download","id":1,"probeId":"x1","optionId":"f","force":null})",
      R"({"type":"add","id":1,"url":"u","start":null})",
      R"({"type":"probe","id":1,"url":"u"})",
      R"({"type":"probe","id":1,"url":"u","pageUrl":null})",
      R"({"type":"probe","id":1,"url":"u","pageUrl":"p","cookies":[{"name":"n","value":"v","domain":"d","path":"/"}]})",
      R"({"type":"probe","id":1,"url":"u","pageUrl":"p","cookies":[{"name":"n","value":"v","domain":"d","path":"/","secure":true,"expires":"1"}]})",
      R"({"type":"show","id":1}x)",
      R"({"type":"show","id":1} {"type":"show","id":2})",
      R"({"type":"show","id":1,})",
      "{\"type\":\"show\",\"id\":1,\"x\":\"\xFF\"}",
      "[]",
      R"(["show"])",
      R"(["show",1,2])",
      R"([1,1])",
  };
  for (const std::string& body : refused) {
    EXPECT_FALSE(read_to_app(body).has_value()) << body;
  }
}

TEST(ToApp, NestingIsLimitedTo127LevelsCountingTheMessage) {
  // The object is level 1, so 126 arrays reach level 127 and pass, while 127 arrays reach 128 and
  // fail. They sit under an unknown key, so the limit holds for skipped values too.
  auto nested = [](int arrays) {
    return R"({"type":"show","id":1,"x":)" + std::string(arrays, '[') + std::string(arrays, ']') +
           "}";
  };
  EXPECT_TRUE(read_to_app(nested(126)).has_value());
  EXPECT_FALSE(read_to_app(nested(127)).has_value());
}

}  // namespace
}  // namespace velmora::ipc
