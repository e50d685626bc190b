#include "core/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/unicode.h"

namespace velmora {
namespace {

struct ParseCase {
  std::string_view input;
  std::string_view text;
  std::string_view host;
  std::optional<std::uint16_t> port;
  std::string_view path;
  std::optional<std::string> query;
};

class UrlParse : public testing::TestWithParam<ParseCase> {};

TEST_P(UrlParse, NormalisesParts) {
  const ParseCase& c = GetParam();
  auto url = Url::parse(c.input);
  ASSERT_TRUE(url) << url.error();
  EXPECT_EQ(url->text(), c.text);
  EXPECT_EQ(url->host(), c.host);
  EXPECT_EQ(url->port(), c.port);
  EXPECT_EQ(url->path(), c.path);
  EXPECT_EQ(url->query(), c.query);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    testing::Values(
        ParseCase{"HTTP://Example.COM", "http://example.com/", "example.com", 80, "/", {}},
        ParseCase{"https://h.org:8443/a/./b/../c?x=1", "https://h.org:8443/a/c?x=1", "h.org", 8443,
                  "/a/c", "x=1"},
        ParseCase{"http://h.org/my file.zip?q=a b", "http://h.org/my%20file.zip?q=a%20b", "h.org",
                  80, "/my%20file.zip", "q=a%20b"},
        ParseCase{"http://h.org/\xC3\xA9t\xC3\xA9",
                  "http://h.org/%C3%A9t%C3%A9",
                  "h.org",
                  80,
                  "/%C3%A9t%C3%A9",
                  {}},
        ParseCase{"http://[::1]:8080/x", "http://[::1]:8080/x", "[::1]", 8080, "/x", {}},
        ParseCase{"ftp://files.org/pub", "ftp://files.org/pub", "files.org", 21, "/pub", {}},
        ParseCase{"foo://h.org/", "foo://h.org/", "h.org", std::nullopt, "/", {}},
        // A percent-encoded host names the machine a transfer of the text reaches.
        ParseCase{"http://%32130706433/x", "http://127.0.0.1/x", "127.0.0.1", 80, "/x", {}},
        ParseCase{"http://%36391/", "http://0.0.24.247/", "0.0.24.247", 80, "/", {}},
        ParseCase{"http://%45x.ORG/", "http://ex.org/", "ex.org", 80, "/", {}},
        // Any form the resolver reads as an IPv4 address is written as one.
        ParseCase{"http://0xc0.0250.01/", "http://192.168.0.1/", "192.168.0.1", 80, "/", {}},
        ParseCase{"http://\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92.168.0.1./",
                  "http://192.168.0.1/",
                  "192.168.0.1",
                  80,
                  "/",
                  {}},
        ParseCase{"http://[0:0:0:0:0:ffff:c0a8:1]/",
                  "http://[::ffff:c0a8:1]/",
                  "[::ffff:c0a8:1]",
                  80,
                  "/",
                  {}},
        ParseCase{"https://B\xC3\xBC"
                  "cher.example:443/?",
                  "https://xn--bcher-kva.example/?", "xn--bcher-kva.example", 443, "/", ""},
        // Blanks and controls around an address go, as a browser drops them; a NUL inside is
        // encoded.
        ParseCase{" http://h.org/\x01", "http://h.org/", "h.org", 80, "/", {}},
        ParseCase{std::string_view("http://h.org/\0x", 15),
                  "http://h.org/%00x",
                  "h.org",
                  80,
                  "/%00x",
                  {}}));

TEST(Url, RefusesWhatIsNotAnAbsoluteAddressWithAHost) {
  using namespace std::string_view_literals;
  for (std::string_view bad :
       {""sv, "h.org/x"sv, "/x"sv, "mailto:a@b.org"sv, "http://"sv, "http://:80/"sv,
        "http://h.org:99999/"sv, "http://www.10.0.0.1/"sv, "http://h.org:8o/"sv}) {
    EXPECT_FALSE(Url::parse(bad)) << bad;
  }
}

TEST(Url, KeepsUserInfoAndFragment) {
  auto url = Url::parse("http://me:p%40ss@h.org/x#part");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->user(), "me");
  EXPECT_EQ(url->password(), "p%40ss");
  EXPECT_EQ(url->fragment(), "part");
  EXPECT_EQ(url->without_fragment().text(), "http://me:p%40ss@h.org/x");
  EXPECT_FALSE(url->without_fragment().fragment());
}

struct JoinCase {
  std::string_view reference;
  std::string_view resolved;
};

class UrlJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(UrlJoin, ResolvesAsABrowserDoes) {
  auto base = Url::parse("http://h.org/a/b/page.html?q=1#top");
  ASSERT_TRUE(base);
  auto joined = base->join(GetParam().reference);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(joined->text(), GetParam().resolved);
}

INSTANTIATE_TEST_SUITE_P(Cases, UrlJoin,
                         testing::Values(JoinCase{"file.pdf", "http://h.org/a/b/file.pdf"},
                                         JoinCase{"../up.zip", "http://h.org/a/up.zip"},
                                         JoinCase{"/root.txt", "http://h.org/root.txt"},
                                         JoinCase{"//cdn.org/x.bin", "http://cdn.org/x.bin"},
                                         JoinCase{"?q=2", "http://h.org/a/b/page.html?q=2"},
                                         JoinCase{"#part", "http://h.org/a/b/page.html?q=1#part"},
                                         JoinCase{"", "http://h.org/a/b/page.html?q=1"},
                                         JoinCase{"my file.pdf", "http://h.org/a/b/my%20file.pdf"},
                                         JoinCase{"HTTPS://Other.ORG/x", "https://other.org/x"},
                                         // As an href is read: blanks around it and line
                                         // breaks in it dropped, backslashes as slashes, the
                                         // default port left out, an empty query or fragment
                                         // kept.
                                         JoinCase{" \tfi\nle.pdf\r\n", "http://h.org/a/b/file.pdf"},
                                         JoinCase{"..\\c\\d.zip", "http://h.org/a/c/d.zip"},
                                         JoinCase{"\\\\cdn.org\\x.bin", "http://cdn.org/x.bin"},
                                         JoinCase{"http://h.org:80/x", "http://h.org/x"},
                                         JoinCase{"x.zip?", "http://h.org/a/b/x.zip?"},
                                         JoinCase{"x.zip#", "http://h.org/a/b/x.zip#"}));

// One address has one spelling, however it was reached: escapes in upper case (as typed in
// either case, or made for raw bytes), a blank as %20 in the query too.
TEST(Url, JoinAndParseSpellAnAddressAlike) {
  auto base = Url::parse("http://h.org/a/b/page.html");
  ASSERT_TRUE(base);
  const struct {
    std::string_view reference;
    std::string_view resolved;
  } cases[] = {
      {"\xC3\xA9t\xC3\xA9.zip", "http://h.org/a/b/%C3%A9t%C3%A9.zip"},
      {"x.zip?q=a b\xC3\xA9#f\xC3\xA9", "http://h.org/a/b/x.zip?q=a%20b%C3%A9#f%C3%A9"},
      {"/p%c3%a9?q=%2f", "http://h.org/p%C3%A9?q=%2F"},
      {"http://h2.org/\xC3\xA9 x", "http://h2.org/%C3%A9%20x"},
      {"//h3.org/%e2%82%ac", "http://h3.org/%E2%82%AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto joined = base->join(c.reference);
    ASSERT_TRUE(joined) << joined.error();
    EXPECT_EQ(joined->text(), c.resolved);
    auto parsed = Url::parse(c.resolved);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->text(), c.resolved);
    auto retyped = Url::parse(unicode::ascii_lowercase(c.resolved));
    ASSERT_TRUE(retyped);
    EXPECT_EQ(retyped->text(), c.resolved);
  }
}

TEST(Url, JoinRefusesOpaqueReferences) {
  auto base = Url::parse("http://h.org/a");
  ASSERT_TRUE(base);
  EXPECT_FALSE(base->join("mailto:a@b.org"));
  EXPECT_FALSE(base->join("javascript:alert(1)"));
}

TEST(Url, SameOriginComparesSchemeHostAndPort) {
  auto a = *Url::parse("http://h.org/x");
  EXPECT_TRUE(a.same_origin(*Url::parse("http://H.org:80/y?z")));
  EXPECT_FALSE(a.same_origin(*Url::parse("https://h.org/x")));
  EXPECT_FALSE(a.same_origin(*Url::parse("http://h.org:8080/x")));
  EXPECT_FALSE(a.same_origin(*Url::parse("http://www.h.org/x")));
}

}  // namespace
}  // namespace velmora
