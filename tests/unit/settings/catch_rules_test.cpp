/*
 * Pins down when a link is caught and how the lists behind that decision are normalised.
 * match_catch_rules gets a URL with an optional file name, size and page address; a table checks
 * its verdict under one fixed rule set, and a further test varies the extension list and the
 * switch. Host matching and list normalising are also tested on their own, since the verdict
 * depends on both. The tests share no state beyond the default rules they start from.
 */
#include "settings/catch_rules.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using OptText = std::optional<std::string>;
using OptSize = std::optional<std::uint64_t>;

// Starting from the defaults leaves the switch on and the built-in extensions in force, so a
// verdict can be traced to the two arguments or to the link itself.
CatchRules rules_with(std::uint64_t min_size, std::vector<std::string> skip_sites) {
  CatchRules rules = make_default_catch_rules();
  rules.min_size = min_size;
  rules.skip_sites = std::move(skip_sites);
  return rules;
}

TEST(CatchRules, DefaultsHoldTheBuiltInExtensionsInOrder) {
  CatchRules rules = make_default_catch_rules();
  EXPECT_TRUE(rules.enabled);
  EXPECT_EQ(rules.min_size, 0u);
  EXPECT_TRUE(rules.skip_sites.empty());
  // This has to be an ASSERT: the index 12 and the front and back below need a filled list.
  ASSERT_EQ(rules.extensions.size(), 45u);
  EXPECT_EQ(rules.extensions.front(), "zip");
  EXPECT_EQ(rules.extensions[12], "msixbundle");
  EXPECT_EQ(rules.extensions.back(), "wma");
}

TEST(CatchRules, MatchTable) {
  const CatchRules plain = rules_with(1000, {"example.com"});
  struct Case {
    const char* what;
    std::string url;
    OptText name;
    OptSize size;
    OptText page;
    bool caught;
  };
  // An unknown size passes the minimum of 1000, and so does 0, while 999 fails. A file name that
  // is not empty decides in place of the link: page.html is refused although the link ends in
  // a.zip. Skipped sites are compared with the hosts of both link and page on whole labels, so
  // dl.example.com is skipped and notexample.com is not.
  const Case cases[] = {
      {"listed file", "https://files.net/a.zip", {}, {}, {}, true},
      {"http too", "http://files.net/a.zip", {}, {}, {}, true},
      {"scheme in capitals", "HTTPS://files.net/a.zip", {}, {}, {}, false},
      {"ftp link", "ftp://files.net/a.zip", {}, {}, {}, false},
      {"below the minimum", "https://files.net/a.zip", {}, 999, {}, false},
      {"at the minimum", "https://files.net/a.zip", {}, 1000, {}, true},
      {"size zero passes", "https://files.net/a.zip", {}, 0, {}, true},
      {"script with a query naming a file", "https://files.net/get.php?f=a.zip", {}, {}, {}, false},
      {"query and fragment after a file", "https://files.net/a.zip?x=1#top", {}, {}, {}, true},
      {"fragment with a slash", "https://files.net/a.zip#x/y", {}, {}, {}, true},
      {"listed site itself", "https://example.com/a.zip", {}, {}, {}, false},
      {"one label below", "https://dl.example.com/a.zip", {}, {}, {}, false},
      {"two labels below", "https://a.b.example.com/a.zip", {}, {}, {}, false},
      {"only the same letters", "https://notexample.com/a.zip", {}, {}, {}, true},
      {"user info, capitals, port", "https://u:p@DL.Example.COM:8443/a.zip", {}, {}, {}, false},
      {"user info naming the site", "https://example.com@files.net/a.zip", {}, {}, {}, true},
      {"page on a listed site",
       "https://files.net/a.zip",
       {},
       {},
       "https://www.example.com/p",
       false},
      {"page elsewhere", "https://files.net/a.zip", {}, {}, "https://other.org/", true},
      {"bare host ending in an extension", "https://files.zip", {}, {}, {}, false},
      {"path ending in a slash", "https://files.net/a.zip/", {}, {}, {}, false},
      {"file name wins over the link", "https://files.net/get", "setup.EXE", {}, {}, true},
      {"empty file name falls back", "https://files.net/a.zip", "", {}, {}, true},
      {"windows path in the name", "https://files.net/x", R"(C:\Users\me\Movie.MKV)", {}, {}, true},
      {"unlisted name beats a listed link", "https://files.net/a.zip", "page.html", {}, {}, false},
      {"name starting with its only dot", "https://files.net/x", ".zip", {}, {}, false},
      {"name ending with a dot", "https://files.net/x", "archive.", {}, {}, false},
      {"no dot at all", "https://files.net/README", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(match_catch_rules(plain, c.url, c.name, c.size, c.page), c.caught) << c.what;
  }
}

TEST(CatchRules, ListAndSwitchDecide) {
  CatchRules rules = make_default_catch_rules();
  // The first entry has 12 bytes and still matches; the one added below has 13 and is refused even
  // though it is listed.
  rules.extensions = {"abcdefghijkl", "ärz"};
  EXPECT_TRUE(match_catch_rules(rules, "https://h/x.abcdefghijkl", {}, {}, {}));
  rules.extensions.push_back("abcdefghijklm");
  EXPECT_FALSE(match_catch_rules(rules, "https://h/x.abcdefghijklm", {}, {}, {}));  // 13 bytes
  // Full Unicode lower-casing of the extension.
  EXPECT_TRUE(match_catch_rules(rules, "https://h/x", "X.ÄRZ", {}, {}));

  rules.enabled = false;
  EXPECT_FALSE(match_catch_rules(rules, "https://h/x.abcdefghijkl", {}, {}, {}));
  // Fresh rules turn the switch back on, so the refusal below can come only from the empty list.
  rules = make_default_catch_rules();
  rules.extensions.clear();
  EXPECT_FALSE(match_catch_rules(rules, "https://h/a.zip", {}, {}, {}));
}

TEST(CatchRules, HostInSites) {
  const std::vector<std::string> sites = {"example.com", "b.org"};
  EXPECT_TRUE(is_host_in_sites(sites, "b.org"));
  // The host is compared without regard to case, the port and query are cut off, and a label below
  // b.org counts. The scheme need not be a web one here, unlike in match_catch_rules.
  EXPECT_TRUE(is_host_in_sites(sites, "ws://x.B.ORG:80?q"));
  EXPECT_FALSE(is_host_in_sites(sites, "https:///example.com"));  // empty host
  EXPECT_FALSE(is_host_in_sites({}, "https://example.com/"));
  // A listed name has to end the host; here it only starts it.
  EXPECT_FALSE(is_host_in_sites(sites, "https://example.com.evil.net/"));
  // An IPv6 host is the whole bracketed address, not what comes before its first ":".
  const std::vector<std::string> loopback = {"[::1]"};
  EXPECT_TRUE(is_host_in_sites(loopback, "http://[::1]:8080/a.zip"));
  // The user info goes first, or its colon would be taken for the start of the port.
  EXPECT_TRUE(is_host_in_sites(loopback, "http://u:p@[::1]/"));
  EXPECT_FALSE(is_host_in_sites(loopback, "http://[::2]:8080/"));
  const std::vector<std::string> bracket = {"["};
  // Cutting the host at its first ":" would leave "[", which is exactly what this list holds, so
  // the expectation tells the two ways of cutting apart.
  EXPECT_FALSE(is_host_in_sites(bracket, "http://[::1]:8080/"));
}

TEST(CatchRules, NormalizeSiteList) {
  const std::vector<std::string> extensions = {"ZIP", ".zip",  "*.Zip", "  zip\t",
                                               "",    "..rar", "**.7z"};
  // Prefixes are not stripped over and over: "..rar" keeps one dot and "**.7z" one star. The four
  // spellings of zip collapse into a single entry at the place of the first.
  EXPECT_EQ(normalize_site_list(extensions, extension_prefixes),
            (std::vector<std::string>{"zip", ".rar", "*.7z"}));

  // Trailing slashes go before the empty and repeat checks, so neither an
  // empty entry nor a second copy survives.
  const std::vector<std::string> sites = {
      " HTTPS://*.Example.com/ ", "example.com", "/", "https://", "http://.a.com//", "a.com", " "};
  EXPECT_EQ(normalize_site_list(sites, skip_site_prefixes, TrailingSlashes::drop),
            (std::vector<std::string>{"example.com", "a.com"}));
  EXPECT_EQ(normalize_site_list(sites, skip_site_prefixes),
            (std::vector<std::string>{"example.com/", "example.com", "/", "a.com//", "a.com"}));
}

}  // namespace
}  // namespace velmora
