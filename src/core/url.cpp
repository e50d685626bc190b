/*
 * Builds Url values out of parsed records. parse and join differ just in how they get a record;
 * both hand it to from_record, which requires a host, normalises the escapes, writes the record
 * out as text, has libcurl check that text and then fills the fields. A failure at any of these
 * steps returns a message in place of a Url.
 */
#include "core/url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "core/unicode.h"
#include "core/url_record.h"

namespace velmora {
namespace {

struct HandleDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

// Owns a string allocated by libcurl, which has to be released with curl_free; null is fine there,
// so an unfilled one needs no special case.
struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Every escape in upper case (RFC 3986's normal form), whichever case it was typed in, so
// one address has one spelling. Only the two digits after a "%" change.
std::string upper_case_escapes(std::string text) {
  // The bound keeps both digits inside the text, so a "%" too near the end is left alone. "%c3%a9"
  // becomes "%C3%A9".
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      text[i + 1] = unicode::ascii_upper(text[i + 1]);
      text[i + 2] = unicode::ascii_upper(text[i + 2]);
      i += 2;
    }
  }
  return text;
}

void upper_case_escapes(UrlRecord& record) {
  record.username = upper_case_escapes(std::move(record.username));
  record.password = upper_case_escapes(std::move(record.password));
  for (std::string& segment : record.path)
    segment = upper_case_escapes(std::move(segment));
  if (record.query) *record.query = upper_case_escapes(std::move(*record.query));
  if (record.fragment) *record.fragment = upper_case_escapes(std::move(*record.fragment));
}

// The transfer hands the text to libcurl, so an address libcurl would refuse (a host with
// "$" or "&" in it) is refused here already. libcurl also knows the default port of schemes
// other than the special ones.
std::expected<std::optional<std::uint16_t>, std::string> curl_default_port(
    const std::string& text) {
  Handle h(curl_url());
  if (!h) throw std::bad_alloc();
  // The flag lets libcurl parse a scheme it has no transfer support for, so this call judges the
  // address, not the protocol.
  if (curl_url_set(h.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::unexpected(std::string("The transfer can't reach that address."));
  }
  CurlText port;
  // Having no default port is not a refusal: the result is then an empty optional, which
  // from_record tells apart from an error.
  if (curl_url_get(h.get(), CURLUPART_PORT, &port.text, CURLU_DEFAULT_PORT) != CURLUE_OK ||
      port.text == nullptr) {
    return std::nullopt;
  }
  std::uint16_t value = 0;
  std::string_view digits(port.text);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view text) {
  auto record = parse_url_record(text);
  if (!record) return std::unexpected(record.error());
  return from_record(std::move(*record));
}

std::expected<Url, std::string> Url::from_record(UrlRecord record) {
  if (!record.host || record.host->empty()) {
    return std::unexpected(std::string("The address has no host."));
  }
  // Must come before href(), so that the text and the fields copied from the record below show the
  // same spelling.
  upper_case_escapes(record);
  Url url;
  url.text_ = record.href();
  auto default_port = curl_default_port(url.text_);
  if (!default_port) return std::unexpected(default_port.error());
  url.scheme_ = record.scheme;
  url.host_ = *record.host;
  url.explicit_port_ = record.port.has_value();
  // A port written in the address wins, then the special scheme's default, then libcurl's; port_
  // stays empty when none of them gives one.
  url.port_ = record.port ? record.port : special_default_port(record.scheme);
  if (!url.port_) url.port_ = *default_port;
  url.path_ = record.path_text();
  url.query_ = record.query;
  url.fragment_ = record.fragment;
  url.user_ = record.username;
  // An empty password leaves password_ unset, so it looks the same as no password.
  if (!record.password.empty()) url.password_ = record.password;
  return url;
}

std::expected<Url, std::string> Url::join(std::string_view reference) const {
  // The record is not kept in the Url, so the base is parsed again from its text.
  auto base = parse_url_record(text_);
  if (!base) return std::unexpected(base.error());
  auto record = parse_url_record(reference, &*base);
  if (!record) return std::unexpected(record.error());
  return from_record(std::move(*record));
}

Url Url::without_fragment() const {
  // Leaving here also guards the erase below: without a "#" find returns npos, and erase would
  // throw.
  if (!fragment_) return *this;
  Url copy = *this;
  copy.fragment_.reset();
  copy.text_.erase(copy.text_.find('#'));  // the first '#' always opens the fragment
  return copy;
}

bool Url::same_origin(const Url& other) const {
  // port_ already includes the default, so an https address with ":443" and one without a port
  // have the same origin.
  return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

}  // namespace velmora
