/*
 * Reads cookies from JSON text and writes them back. Reading accepts an object with named keys or
 * an array with the fields by position, both ending in the same Cookie. Writing gives the object
 * form with fixed key order, and a round trip must return an equal cookie.
 */
#include "core/cookie.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/json/parser.h"

namespace velmora {
namespace {

// Repeated keys are refused while parsing, so the read function does not have to choose between
// two values.
std::expected<Cookie, json::Error> read_cookie_text(std::string_view text) {
  return json::read_document<Cookie>(
      text, json::ParseOptions{.duplicates = json::DuplicateKeys::refuse},
      [](const json::Value& v, Cookie& out) { return read(v, out); });
}

std::string written(const Cookie& cookie) {
  json::Writer w;
  w.value(cookie);
  return w.take();
}

TEST(Cookie, ObjectAndPositionalFormsRead) {
  const Cookie session{"sid", "a=b; c", ".example.com", "/", true, std::nullopt};
  const Cookie lasting{"sid", "a=b; c", ".example.com", "/", true, 1700000000.5};
  struct Case {
    std::string_view text;
    Cookie want;
  };
  // Keys may come in any order and unknown ones such as sameSite are passed over. The last field,
  // expires, may be missing in both forms, and null means the same as missing.
  const Case cases[] = {
      {R"({"secure":true,"path":"/","domain":".example.com","value":"a=b; c","name":"sid"})",
       session},
      {R"({"name":"sid","value":"a=b; c","domain":".example.com","path":"/","secure":true,)"
       R"("expires":null,"sameSite":"lax"})",
       session},
      {R"({"name":"sid","value":"a=b; c","domain":".example.com","path":"/","secure":true,)"
       R"("expires":1700000000.5})",
       lasting},
      {R"(["sid","a=b; c",".example.com","/",true])", session},
      {R"(["sid","a=b; c",".example.com","/",true,1700000000.5])", lasting},
  };
  for (const Case& c : cases) {
    auto cookie = read_cookie_text(c.text);
    ASSERT_TRUE(cookie.has_value()) << c.text << ": " << cookie.error().text();
    EXPECT_EQ(*cookie, c.want) << c.text;
  }
  // A whole number is accepted for expires too and becomes a double.
  EXPECT_EQ(read_cookie_text(R"({"name":"n","value":"v","domain":"d","path":"/","secure":false,)"
                             R"("expires":1700000000})")
                ->expires,
            1700000000.0);
}

TEST(Cookie, RefusesBrokenCookies) {
  // All fields but expires are required and may not be null, and types are not converted: "yes" is
  // no bool. An array needs five or six elements, so four and seven are both refused.
  for (std::string_view text : {
           R"({"name":"n","value":"v","domain":"d","path":"/"})",
           R"({"name":"n","value":"v","domain":"d","path":"/","secure":null})",
           R"({"name":"n","value":"v","domain":"d","path":null,"secure":true})",
           R"({"name":"n","name":"m","value":"v","domain":"d","path":"/","secure":true})",
           R"({"name":"n","value":"v","domain":"d","path":"/","secure":"yes"})",
           R"({"name":"n","value":"v","domain":"d","path":"/","secure":true,"expires":"x"})",
           R"(["n","v","d","/"])",
           R"(["n","v","d","/",true,1,2])",
           R"([])",
           R"("n=v")",
       }) {
    EXPECT_FALSE(read_cookie_text(text).has_value()) << text;
  }
}

TEST(Cookie, WritesEveryKeyInOrder) {
  Cookie cookie{"n", "v\"", "d", "/p", false, std::nullopt};
  EXPECT_EQ(written(cookie),
            R"({"name":"n","value":"v\"","domain":"d","path":"/p","secure":false,"expires":null})");
  // 1.5 has an exact binary form, so comparing for equality after the round trip is sound.
  cookie.expires = 1.5;
  EXPECT_EQ(read_cookie_text(written(cookie)).value(), cookie);
  // JSON has no NaN; written as null it reads back as a cookie without an expiry.
  cookie.expires = std::nan("");
  EXPECT_NE(written(cookie).find(R"("expires":null)"), std::string::npos);
}

}  // namespace
}  // namespace velmora
