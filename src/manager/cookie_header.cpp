#include "manager/cookie_header.h"

#include "core/unicode.h"
#include "net/header_list.h"

namespace velmora {
namespace {

// The parts of a URL that decide which cookies go with it.
struct CookieTarget {
  bool https = false;
  std::string host;  // ASCII lower case, without user information and port
  std::string_view path;
};

std::optional<CookieTarget> cookie_target(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  CookieTarget target;
  target.https = unicode::ascii_lowercase(url.substr(0, separator)) == "https";
  const std::string_view rest = url.substr(separator + 3);
  std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
    host.remove_prefix(at + 1);
  host = host.substr(0, host.find(':'));
  target.host = unicode::ascii_lowercase(host);
  const std::size_t slash = rest.find('/');
  target.path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  return target;
}

bool domain_matches(std::string_view domain, std::string_view host) {
  const std::string cleaned = unicode::ascii_lowercase(
      domain.substr(std::min(domain.find_first_not_of('.'), domain.size())));
  if (cleaned == host) return true;
  return domain.starts_with('.') && host.size() > cleaned.size() && host.ends_with(cleaned) &&
         host[host.size() - cleaned.size() - 1] == '.';
}

bool safe_in_header(const Cookie& cookie) {
  return check_request_header({"Cookie", cookie.name + cookie.value}).has_value();
}

bool cookie_matches(const Cookie& cookie, const CookieTarget& target) {
  const std::string_view path = cookie.path.empty() ? std::string_view("/") : cookie.path;
  return domain_matches(cookie.domain, target.host) && target.path.starts_with(path) &&
         (!cookie.secure || target.https) && safe_in_header(cookie);
}

}  // namespace

std::optional<std::string> build_cookie_header(std::string_view url,
                                               const std::vector<Cookie>& cookies) {
  const auto target = cookie_target(url);
  if (!target) return std::nullopt;
  std::string header;
  for (const Cookie& cookie : cookies) {
    if (!cookie_matches(cookie, *target)) continue;
    if (!header.empty()) header += "; ";
    header += cookie.name;
    header += '=';
    header += cookie.value;
  }
  if (header.empty()) return std::nullopt;
  return header;
}

}  // namespace velmora
