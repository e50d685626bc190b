/*
 * Tests each cookie against the link's parsed URL and joins those that pass into one header value.
 * A cookie has to pass the domain, path, secure and character tests together; one that fails is
 * skipped and the rest still go.
 */
#include "manager/cookie_header.h"

#include "core/unicode.h"
#include "net/header_list.h"

namespace velmora {
namespace {

bool domain_matches(std::string_view domain, std::string_view host) {
  // min turns npos into the size, so an empty or all-dots domain gives an empty string where
  // substr would throw.
  const std::string cleaned = unicode::ascii_lowercase(
      domain.substr(std::min(domain.find_first_not_of('.'), domain.size())));
  if (cleaned == host) return true;
  // With ".example.com", a.example.com matches because a dot stands before the suffix;
  // badexample.com has a "d" there and fails.
  return domain.starts_with('.') && host.size() > cleaned.size() && host.ends_with(cleaned) &&
         host[host.size() - cleaned.size() - 1] == '.';
}

bool safe_in_header(const Cookie& cookie) {
  return check_request_header({"Cookie", cookie.name + cookie.value}).has_value();
}

bool cookie_matches(const Cookie& cookie, const Url& target) {
  const std::string_view path = cookie.path.empty() ? std::string_view("/") : cookie.path;
  return domain_matches(cookie.domain, target.host()) && target.path().starts_with(path) &&
         (!cookie.secure || target.scheme() == "https") && safe_in_header(cookie);
}

}  // namespace

std::optional<std::string> build_cookie_header(const Link& url,
                                               const std::vector<Cookie>& cookies) {
  const std::optional<Url>& target = url.url();
  if (!target) return std::nullopt;
  std::string header;
  for (const Cookie& cookie : cookies) {
    if (!cookie_matches(cookie, *target)) continue;
    if (!header.empty()) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
  }
  // Each match adds at least "=", so an empty header means none matched.
  if (header.empty()) return std::nullopt;
  return header;
}

}  // namespace velmora
