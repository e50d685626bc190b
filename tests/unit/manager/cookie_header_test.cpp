/*
 * Checks which cookies build_cookie_header picks for a link and how it joins them. A cookie is
 * sent only if its domain, path and secure flag fit the link and its text can stand in a header
 * line. When no cookie remains, the result is no header at all rather than an empty one.
 */
#include "manager/cookie_header.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

Cookie cookie(std::string name, std::string value, std::string domain, std::string path = "/",
              bool secure = false) {
  return Cookie{std::move(name), std::move(value), std::move(domain),
                std::move(path), secure,           std::nullopt};
}

TEST(CookieHeader, WhichCookiesGoWithWhichLink) {
  struct Case {
    const char* what;
    std::string url;
    Cookie cookie;
    bool used;
  };
  // In the first case "me:pw@" and ":8443" are dropped and the host becomes cdn.files.example.com.
  // It ends in ".example.com", "/dl" begins the path, and https allows a secure cookie, so the
  // cookie is sent. The leading dot is what extends a domain to its subdomains, and it also keeps
  // badexample.com out. The name with a NUL is built with its length, as a plain literal would end
  // at the "s".
  const Case cases[] = {
      {"user info and port dropped, host lower-cased, subdomain of a dotted domain",
       "https://me:pw@CDN.Files.Example.com:8443/dl/a.zip?x=1",
       cookie("s", "1", ".example.com", "/dl", true), true},
      {"dotted domain with capitals", "https://cdn.example.com/", cookie("s", "1", ".EXAMPLE.com"),
       true},
      {"dotted domain, the domain itself", "https://example.com/", cookie("s", "1", ".example.com"),
       true},
      {"undotted domain covers only its own host", "https://cdn.example.com/",
       cookie("s", "1", "example.com"), false},
      {"undotted domain, same host", "https://example.com/", cookie("s", "1", "example.com"), true},
      {"a host that merely ends with the letters", "https://badexample.com/",
       cookie("s", "1", ".example.com"), false},
      {"secure cookie over http", "http://example.com/", cookie("s", "1", "example.com", "/", true),
       false},
      {"secure cookie, scheme in capitals", "HTTPS://example.com/",
       cookie("s", "1", "example.com", "/", true), true},
      {"empty path counts as /", "https://example.com/a/b", cookie("s", "1", "example.com", ""),
       true},
      {"path not a prefix", "https://example.com/other/a.zip",
       cookie("s", "1", "example.com", "/dl"), false},
      {"no / after the authority: path /", "https://example.com?q=1",
       cookie("s", "1", "example.com", "/"), true},
      {"no / after the authority, longer cookie path", "https://example.com#top",
       cookie("s", "1", "example.com", "/dl"), false},
      {"a value with a line break is never sent", "https://example.com/",
       cookie("s", "1\r\nX-Evil: 1", "example.com"), false},
      {"a name with a NUL is never sent", "https://example.com/",
       cookie(std::string("s\0t", 3), "1", "example.com"), false},
      // An IPv6 host is the whole bracketed address, not what comes before its first ":".
      {"IPv6 host with a port", "http://[::1]:8080/dl/a.zip", cookie("s", "1", "[::1]", "/dl"),
       true},
      {"IPv6 host with user info", "http://me:pw@[2001:DB8::1]/", cookie("s", "1", "[2001:db8::1]"),
       true},
      {"another IPv6 host", "http://[::2]:8080/", cookie("s", "1", "[::1]"), false},
  };
  for (const Case& c : cases) {
    // Each case offers a single cookie, so the header is either missing or exactly that cookie's
    // name=value, with the case of both left alone.
    const auto header = build_cookie_header(c.url, {c.cookie});
    EXPECT_EQ(header.has_value(), c.used) << c.what;
    if (header) {
      EXPECT_EQ(*header, c.cookie.name + "=" + c.cookie.value) << c.what;
    }
  }
}

TEST(CookieHeader, JoinsTheUsedCookiesInListOrder) {
  const std::vector<Cookie> cookies = {
      cookie("a", "1", "example.com"),
      cookie("skipped", "x", "other.org"),
      cookie("b", "2", ".example.com"),
  };
  // The cookie in the middle is for another host; leaving it out must not leave an empty entry or
  // a second separator behind.
  EXPECT_EQ(build_cookie_header("https://example.com/f", cookies), "a=1; b=2");
}

TEST(CookieHeader, NoHeaderWithoutSchemeSeparatorOrMatch) {
  const std::vector<Cookie> cookies = {cookie("a", "1", "example.com")};
  // Without "://" no host can be told from the path, so no cookie is matched even though the text
  // begins with the cookie's domain.
  EXPECT_EQ(build_cookie_header("example.com/f", cookies), std::nullopt);
  EXPECT_EQ(build_cookie_header("https://other.org/f", cookies), std::nullopt);
  EXPECT_EQ(build_cookie_header("https://example.com/f", {}), std::nullopt);
}

}  // namespace
}  // namespace velmora
