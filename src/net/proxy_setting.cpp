/*
 * Turns the proxy settings into a proxy URL and the options of an HTTP client. http_client_options
 * takes the address from resolve_proxy_url, which encodes the user and password so that they can't
 * be mistaken for parts of the URL.
 */
#include "net/proxy_setting.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace velmora {

std::string percent_encode_credential(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so that bytes from 0x80 up format as two hex digits and not as negative numbers.
  // "p@s" becomes "p%40s".
  for (unsigned char c : text) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (plain) {
      out += static_cast<char>(c);
    } else {
      fmt::format_to(std::back_inserter(out), "%{:02X}", c);
    }
  }
  return out;
}

std::optional<std::string> resolve_proxy_url(const Settings& settings,
                                             const SecretReader& read_secret) {
  const Proxy& proxy = settings.proxy;
  if (proxy.mode != ProxyMode::http && proxy.mode != ProxyMode::socks5) return std::nullopt;
  std::string_view host = unicode::trim_white_space(proxy.host);
  if (host.empty() || proxy.port == 0) return std::nullopt;

  std::string credentials;
  if (!proxy.user.empty()) {
    // With no reader or no stored password the password is empty, which gives "user:@".
    std::optional<std::string> password = read_secret ? read_secret("proxy") : std::nullopt;
    credentials = fmt::format("{}:{}@", percent_encode_credential(proxy.user),
                              percent_encode_credential(password.value_or("")));
  }
  std::string_view scheme = proxy.mode == ProxyMode::http ? "http" : "socks5h";
  return fmt::format("{}://{}{}:{}", scheme, credentials, host, proxy.port);
}

HttpClientOptions http_client_options(const Settings& settings, const SecretReader& read_secret,
                                      RedirectPolicy redirects) {
  HttpClientOptions options;
  if (!settings.user_agent.empty()) options.user_agent = settings.user_agent;
  options.proxy = resolve_proxy_url(settings, read_secret);
  options.direct = settings.proxy.mode == ProxyMode::none;
  // Follows the mode alone, so it is true even when a blank host or port 0 left options.proxy
  // without an address.
  options.proxy_required =
      settings.proxy.mode == ProxyMode::http || settings.proxy.mode == ProxyMode::socks5;
  options.redirects = std::move(redirects);
  return options;
}

}  // namespace velmora
