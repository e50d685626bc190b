/*
 * Judges addresses by their text alone. The file rules share one path splitter and decode its
 * result; the site rules compare normalized hosts. The local test tries the host as an IPv4
 * address, then as IPv6, and only then as a name.
 */
#include "grabber/address_rules.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "core/percent_encoding.h"
#include "core/unicode.h"
#include "core/url.h"

namespace velmora {
namespace {

constexpr std::size_t max_extension_chars = 8;

// The view points into the Url's own path, so the Url must outlive it. "/a/b.zip" gives "b.zip";
// "/a/" gives an empty segment, not none.
std::optional<std::string_view> last_segment(const Url& url) {
  const std::string& path = url.path();
  if (!path.starts_with('/')) return std::nullopt;
  return std::string_view(path).substr(path.rfind('/') + 1);
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_local_ipv4(const std::array<std::uint8_t, 4>& a) {
  // The mask keeps the high four bits, so 172.16 to 172.31 match: 31 & 0xF0 is 16, while 32 & 0xF0
  // is 32.
  return a[0] == 10 || a[0] == 127 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
         (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254) ||
         (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0);
}

bool is_local_ipv6(const std::array<std::uint8_t, 16>& a) {
  auto zero_up_to = [&](std::size_t end) {
    return std::all_of(a.begin(), a.begin() + end, [](std::uint8_t b) { return b == 0; });
  };
  if (zero_up_to(15) && a[15] <= 1) return true;           // :: and ::1
  if ((a[0] & 0xFE) == 0xFC) return true;                  // fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;  // fe80::/10
  // ::ffff:a.b.c.d reaches the IPv4 address a.b.c.d.
  if (zero_up_to(10) && a[10] == 0xFF && a[11] == 0xFF) {
    return is_local_ipv4({a[12], a[13], a[14], a[15]});
  }
  return false;
}

}  // namespace

std::optional<std::string> get_link_extension(const Url& url) {
  auto segment = last_segment(url);
  if (!segment) return std::nullopt;
  // Decoding comes after the split, so an encoded slash ("a%2Fb.zip") stays inside the segment.
  const std::string name = percent_decode_utf8(*segment);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return std::nullopt;
  std::string extension = unicode::ascii_lowercase(std::string_view(name).substr(dot + 1));
  if (extension.size() > max_extension_chars || !std::ranges::all_of(extension, is_ascii_alnum)) {
    return std::nullopt;
  }
  return extension;
}

std::string link_file_name(const Url& url) {
  auto segment = last_segment(url);
  return segment ? percent_decode_utf8(*segment) : std::string();
}

std::string make_site_key(const Url& url) {
  std::string key = unicode::ascii_lowercase(url.host());
  std::size_t prefix = 0;
  while (std::string_view(key).substr(prefix).starts_with("www."))
    prefix += 4;
  return key.substr(prefix);
}

bool is_same_site(const Url& a, const Url& b) {
  return make_site_key(a) == make_site_key(b);
}

bool is_local_host(const Url& url) {
  std::string_view host = url.host();
  if (host.empty()) return true;
  // inet_pton accepts an IPv6 address only without its URL brackets.
  while (host.starts_with('['))
    host.remove_prefix(1);
  while (host.ends_with(']'))
    host.remove_suffix(1);
  const std::string name = unicode::ascii_lowercase(host);

  std::array<std::uint8_t, 4> v4{};
  if (::inet_pton(AF_INET, name.c_str(), v4.data()) == 1) return is_local_ipv4(v4);
  std::array<std::uint8_t, 16> v6{};
  if (::inet_pton(AF_INET6, name.c_str(), v6.data()) == 1) return is_local_ipv6(v6);
  // The dot in the suffix keeps a name such as "notlocalhost" from matching.
  return name == "localhost" || name.ends_with(".localhost");
}

}  // namespace velmora
