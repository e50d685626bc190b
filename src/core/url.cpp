#include "core/url.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "core/unicode.h"

namespace velmora {
namespace {

struct HandleDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
using Handle = std::unique_ptr<CURLU, HandleDeleter>;

struct CurlText {
  char* text = nullptr;
  ~CurlText() { curl_free(text); }
};

constexpr unsigned parse_flags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

std::string describe(CURLUcode rc) {
  return curl_url_strerror(rc);
}

std::optional<std::string> get_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
  CurlText out;
  if (curl_url_get(h, part, &out.text, flags) != CURLUE_OK || out.text == nullptr) {
    return std::nullopt;
  }
  return std::string(out.text);
}

// Bytes that may not stand raw in a request line: blanks, quotes, angle brackets, back
// quotes, DEL and everything outside ASCII (UTF-8 text is sent as its encoded bytes).
bool needs_escape(unsigned char c) {
  return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`' || c >= 0x7F;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::string escape_unsafe(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (needs_escape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

CURLUcode normalise_part(CURLU* h, CURLUPart part) {
  auto value = get_part(h, part);
  if (!value) return CURLUE_OK;
  std::string escaped = escape_unsafe(*value);
  if (escaped == *value) return CURLUE_OK;
  return curl_url_set(h, part, escaped.c_str(), 0);
}

// Every escape in upper case (RFC 3986's normal form), whichever case it was typed in or
// libcurl wrote it in, so one address has one spelling. Only the two digits after a "%"
// change.
std::string upper_case_escapes(std::string text) {
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] == '%' && is_hex_digit(text[i + 1]) && is_hex_digit(text[i + 2])) {
      text[i + 1] = unicode::ascii_upper(text[i + 1]);
      text[i + 2] = unicode::ascii_upper(text[i + 2]);
      i += 2;
    }
  }
  return text;
}

std::optional<std::string> upper_case_escapes(std::optional<std::string> text) {
  if (text) *text = upper_case_escapes(std::move(*text));
  return text;
}

// libcurl writes a blank of a relative reference's query as "+", which a server may read as a
// literal plus; as %20 it means what parsing the resolved address gives.
std::string escape_blanks(std::string_view reference) {
  std::string out;
  out.reserve(reference.size());
  for (char c : reference) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

// Sets a whole URL, or a reference resolved against the URL the handle holds.
std::expected<void, std::string> set_url(CURLU* h, std::string_view text) {
  std::string owned(text);  // libcurl wants a terminated string
  if (owned.find('\0') != std::string::npos) {
    return std::unexpected(describe(CURLUE_MALFORMED_INPUT));
  }
  if (CURLUcode rc = curl_url_set(h, CURLUPART_URL, owned.c_str(), parse_flags); rc != CURLUE_OK) {
    return std::unexpected(describe(rc));
  }
  return {};
}

std::expected<Handle, std::string> parse_handle(std::string_view text) {
  Handle h(curl_url());
  if (!h) throw std::bad_alloc();
  if (auto set = set_url(h.get(), text); !set) return std::unexpected(set.error());
  return h;
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view text) {
  auto h = parse_handle(text);
  if (!h) return std::unexpected(h.error());
  return from_handle(h->get());
}

std::expected<Url, std::string> Url::from_handle(void* handle) {
  auto* h = static_cast<CURLU*>(handle);
  // libcurl decodes a percent-encoded host without reading it again as a number
  // ("http://%32130706433/" keeps the host "2130706433", which a transfer of that text
  // reaches as 127.0.0.1), so the address is read once more from its own text.
  if (auto text = get_part(h, CURLUPART_URL)) {
    if (auto again = set_url(h, *text); !again) return std::unexpected(again.error());
  }
  auto host = get_part(h, CURLUPART_HOST);
  if (!host || host->empty()) return std::unexpected(describe(CURLUE_NO_HOST));
  std::string lower_host = unicode::ascii_lowercase(*host);
  if (lower_host != *host) {
    if (CURLUcode rc = curl_url_set(h, CURLUPART_HOST, lower_host.c_str(), 0); rc != CURLUE_OK) {
      return std::unexpected(describe(rc));
    }
  }
  for (CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    if (CURLUcode rc = normalise_part(h, part); rc != CURLUE_OK) {
      return std::unexpected(describe(rc));
    }
  }

  Url url;
  url.text_ = upper_case_escapes(get_part(h, CURLUPART_URL).value_or(""));
  url.scheme_ = get_part(h, CURLUPART_SCHEME).value_or("");
  url.host_ = std::move(lower_host);
  url.explicit_port_ = get_part(h, CURLUPART_PORT).has_value();
  if (auto port = get_part(h, CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    std::uint16_t value = 0;
    auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
    if (ec == std::errc{} && end == port->data() + port->size()) url.port_ = value;
  }
  url.path_ = upper_case_escapes(get_part(h, CURLUPART_PATH).value_or(""));
  url.query_ = upper_case_escapes(get_part(h, CURLUPART_QUERY));
  url.fragment_ = upper_case_escapes(get_part(h, CURLUPART_FRAGMENT));
  url.user_ = upper_case_escapes(get_part(h, CURLUPART_USER).value_or(""));
  url.password_ = upper_case_escapes(get_part(h, CURLUPART_PASSWORD));
  return url;
}

std::expected<Url, std::string> Url::join(std::string_view reference) const {
  // libcurl drops the last path segment and the query when the reference is only a
  // fragment; a browser keeps both, so those two forms are resolved here.
  if (reference.empty()) return without_fragment();
  if (reference.front() == '#') {
    std::string text = without_fragment().text();
    text.append(reference);
    return parse(text);
  }
  auto h = parse_handle(text_);
  if (!h) return std::unexpected(h.error());
  if (auto set = set_url(h->get(), escape_blanks(reference)); !set) {
    return std::unexpected(set.error());
  }
  return from_handle(h->get());
}

Url Url::without_fragment() const {
  if (!fragment_) return *this;
  Url copy = *this;
  copy.fragment_.reset();
  copy.text_.erase(copy.text_.find('#'));  // the first '#' always opens the fragment
  return copy;
}

bool Url::same_origin(const Url& other) const {
  return scheme_ == other.scheme_ && host_ == other.host_ && port_ == other.port_;
}

std::string percent_decode_utf8(std::string_view text) {
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex(text[i + 1]);
      int low = hex(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return unicode::decode_utf8_lossy(bytes);
}

}  // namespace velmora
