/*
 * Tests the rules that judge a link by its address alone: the extension and file name it points
 * to, the site it belongs to, and whether its host is local. The texts go through Url::parse
 * first, so the rules see the parsed and normalised host, not the spelling on the page. Many cases
 * come in pairs on either side of a boundary, which is where a change to a rule would show.
 */
#include "grabber/address_rules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

// For addresses that must parse: the check does not stop the test, and the dereference after it
// relies on a value being there.
Url url(std::string_view text) {
  auto parsed = Url::parse(text);
  EXPECT_TRUE(parsed) << text;
  return *parsed;
}

// The dot is looked for in the decoded last path segment, and the result is lowercased. One
// character outside ASCII letters and digits, or a ninth character, means no extension at all;
// nothing is cut down to fit.
TEST(LinkExtension, IsOneToEightLettersOrDigitsAfterTheLastDotOfTheLastSegment) {
  struct Case {
    const char* link;
    std::optional<std::string> extension;
  };
  const Case cases[] = {
      {"http://h.org/a/File.PDF", "pdf"},
      {"http://h.org/a/b.tar.gz", "gz"},
      {"http://h.org/.htaccess", "htaccess"},
      {"http://h.org/a/x%2Ezip", "zip"},                 // decoded before the dot is sought
      {"http://h.org/get.php?file=a.zip#b.pdf", "php"},  // query and fragment are no path
      {"http://h.org/a/x.abcdefghi", std::nullopt},      // nine characters
      {"http://h.org/a/x.ab-c", std::nullopt},
      {"http://h.org/a/x.p%C3%A9", std::nullopt},  // not ASCII
      {"http://h.org/a/readme", std::nullopt},
      {"http://h.org/a/dot.", std::nullopt},
      {"http://h.org/a.zip/", std::nullopt},  // the last segment is empty
      {"http://h.org/", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_link_extension(url(c.link)), c.extension) << c.link;
  }
}

// A byte that is not valid UTF-8 turns into U+FFFD, while a percent sign without two hex digits
// stays as written. A path ending in a slash gives an empty name.
TEST(LinkExtension, FileNameIsTheDecodedLastSegment) {
  EXPECT_EQ(link_file_name(url("http://h.org/a/My%20File.PDF?x=1")), "My File.PDF");
  EXPECT_EQ(link_file_name(url("http://h.org/a/%FFx.zip")), "\xEF\xBF\xBDx.zip");
  EXPECT_EQ(link_file_name(url("http://h.org/a/100%.zip")), "100%.zip");
  EXPECT_EQ(link_file_name(url("http://h.org/")), "");
}

// The prefix includes its dot, so "wwwexample.com" keeps its letters, and it is stripped
// repeatedly. Scheme and port do not count towards the key, but any other subdomain makes a
// different site.
TEST(SiteKey, IsTheHostWithoutLeadingWwwPrefixes) {
  EXPECT_EQ(make_site_key(url("http://www.www.Example.com:8080/x")), "example.com");
  EXPECT_EQ(make_site_key(url("http://files.example.com/")), "files.example.com");
  EXPECT_EQ(make_site_key(url("http://wwwexample.com/")), "wwwexample.com");

  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"http://example.com/a", "https://www.example.com:8443/b", true},
      {"http://www.files.example.com/", "http://files.example.com/", true},
      {"http://example.com/", "http://files.example.com/", false},
      {"http://example.com/", "http://example.org/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_same_site(url(c.a), url(c.b)), c.same) << c.a << " " << c.b;
  }
}

TEST(LocalHost, CoversLoopbackPrivateLinkLocalAndLocalhostNames) {
  const char* local[] = {
      "10.1.2.3",          "172.16.0.1",        "172.31.0.1", "192.168.0.5", "169.254.1.1",
      "127.0.0.1",         "0.0.0.0",           "[::1]",      "[::]",        "[fd00::1]",
      "[fc00::1]",         "[fe80::1]",         "[febf::1]",  "localhost",   "a.localhost",
      "[::ffff:10.0.0.1]", "[::ffff:127.0.0.1]"};
  // Near misses of the local ranges: 172.16 to 172.31 is private, so 15 and 32 are not, and the
  // link-local block ends at febf, just before fec0. An IPv4 address mapped into IPv6 is judged by
  // the IPv4 part.
  const char* public_hosts[] = {"172.32.0.1",
                                "172.15.0.1",
                                "8.8.8.8",
                                "192.169.0.1",
                                "0.0.0.1",
                                "[2001:db8::1]",
                                "[fec0::1]",
                                "[::ffff:8.8.8.8]",
                                "localhost.example.com",
                                "mylocalhost",
                                "10.0.0.1.example.com"};
  for (const char* host : local) {
    EXPECT_TRUE(is_local_host(url(std::string("http://") + host + "/"))) << host;
  }
  for (const char* host : public_hosts) {
    EXPECT_FALSE(is_local_host(url(std::string("http://") + host + "/"))) << host;
  }
}

// The rule judges the machine the transfer reaches, however the page wrote its number.
TEST(LocalHost, JudgesAnIpv4AddressInAnyForm) {
  // The first form is hexadecimal 192, octal 168 and a last part that fills the remaining two
  // bytes. The second is the same address as one number: 192 * 2^24 + 168 * 2^16 + 1 = 3232235521.
  for (const char* host : {"0xc0.0250.01", "3232235521", "192.168.0.1.", "%31%39%32.168.0.1",
                           "\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92.168.0.1"}) {
    const Url address = url(std::string("http://") + host + "/");
    EXPECT_EQ(address.host(), "192.168.0.1") << host;
    EXPECT_TRUE(is_local_host(address)) << host;
  }
}

}  // namespace
}  // namespace velmora
