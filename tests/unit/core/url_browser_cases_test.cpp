// Links read against the browsers' own cases (tests/data/urltestdata.json). The parts of every
// case, whatever its scheme, are read as browsers read them. The program's address, for every
// case with an http or https base and every http(s) address given without one, has the href a
// browser makes and the same host; a case browsers refuse, or read as an address without a
// host ("mailto:", "file:///"), is refused. The few cases where the program differs on
// purpose are listed with the reason; one of them agreeing again fails too.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/parser.h"
#include "core/text_file.h"
#include "core/unicode.h"
#include "core/url.h"
#include "core/url_record.h"

namespace velmora {
namespace {

struct BrowserCase {
  std::string input;
  std::optional<std::string> base;
  std::optional<std::string> href;  // none: browsers refuse the input
  std::string hostname;
};

struct KnownDifference {
  std::string_view input;
  std::string_view base;  // empty: no base
  std::string_view reason;
};

constexpr std::string_view upper_case_escapes =
    "escapes are written in upper case, so that one address has one spelling";
constexpr std::string_view curl_host =
    "libcurl, which the transfer hands the address to, refuses these characters in a host";

constexpr KnownDifference known_differences[] = {
    {"/a%2fc", "http://example.org/foo/bar", upper_case_escapes},
    {"/a/%2f/c", "http://example.org/foo/bar", upper_case_escapes},
    {"http://example.com/foo/%2e%2", "", upper_case_escapes},
    {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "", upper_case_escapes},
    {"http://example.com/foo%41%7a", "", upper_case_escapes},
    {"http://example.com/%3A%3a%3C%3c", "", upper_case_escapes},
    {R"(http://!"$&'()*+,-.;=_`{}~/)", "", curl_host},
};

bool is_web_address(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  return unicode::starts_with_ignore_ascii_case(text, "http:") ||
         unicode::starts_with_ignore_ascii_case(text, "https:");
}

std::vector<BrowserCase> load_cases(bool web_only) {
  auto text = read_text_file(VELMORA_TEST_DATA_DIR "/urltestdata.json", 1 << 20);
  if (!text) throw std::runtime_error("urltestdata.json is not readable");
  auto document = json::parse(*text);
  if (!document) throw std::runtime_error("urltestdata.json is not JSON");
  std::vector<BrowserCase> cases;
  for (const json::Value& entry : document->as_array()) {
    if (!entry.is_object()) continue;  // the file's comments
    BrowserCase c{
        .input = entry.find("input")->as_string(), .base = {}, .href = {}, .hostname = {}};
    if (const json::Value* base = entry.find("base"); base && base->is_string())
      c.base = base->as_string();
    if (web_only && !is_web_address(c.base.value_or(c.input))) continue;
    if (const json::Value* href = entry.find("href")) c.href = href->as_string();
    if (const json::Value* host = entry.find("hostname")) c.hostname = host->as_string();
    cases.push_back(std::move(c));
  }
  return cases;
}

const KnownDifference* known_difference(const BrowserCase& c) {
  for (const KnownDifference& known : known_differences) {
    if (known.input == c.input && known.base == c.base.value_or("")) return &known;
  }
  return nullptr;
}

std::expected<UrlRecord, std::string> read_record(const BrowserCase& c) {
  if (!c.base) return parse_url_record(c.input);
  auto base = parse_url_record(*c.base);
  if (!base) return base;
  return parse_url_record(c.input, &*base);
}

std::expected<Url, std::string> read(const BrowserCase& c) {
  if (!c.base) return Url::parse(c.input);
  auto base = Url::parse(*c.base);
  if (!base) return base;
  return base->join(c.input);
}

std::string outcome(const std::expected<Url, std::string>& url) {
  return url ? url->text() + " (host " + url->host() + ")" : "refused";
}

std::string browser_outcome(const BrowserCase& c) {
  if (!c.href || c.hostname.empty()) return "refused";
  return *c.href + " (host " + c.hostname + ")";
}

TEST(UrlBrowserCases, PartsOfEveryCaseAreReadAsBrowsersDo) {
  for (const BrowserCase& c : load_cases(false)) {
    auto record = read_record(c);
    EXPECT_EQ(record ? record->href() : "refused", c.href.value_or("refused"))
        << "input \"" << c.input << "\" base \"" << c.base.value_or("") << "\"";
  }
}

TEST(UrlBrowserCases, ReadsEveryWebLinkAsBrowsersDo) {
  const std::vector<BrowserCase> cases = load_cases(true);
  ASSERT_FALSE(cases.empty());
  std::set<const KnownDifference*> still_different;
  for (const BrowserCase& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\" base \"" + c.base.value_or("") + "\"");
    auto url = read(c);
    if (const KnownDifference* known = known_difference(c)) {
      EXPECT_NE(outcome(url), browser_outcome(c)) << "agrees now; drop it from the list";
      still_different.insert(known);
    } else {
      EXPECT_EQ(outcome(url), browser_outcome(c));
    }
  }
  EXPECT_EQ(still_different.size(), std::size(known_differences))
      << "a listed difference is no longer among the cases";
}

}  // namespace
}  // namespace velmora
