#pragma once
// From the proxy in the settings to the options of an HTTP client. The proxy password is not
// in the settings: it is read through `read_secret` (key "proxy") from the secret store.
// Mode `system` yields no address here: the client reads the desktop's proxy variables
// itself, per request, so that no_proxy applies. Pure functions of their arguments apart
// from the secret read; any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/http_client.h"
#include "settings/settings.h"

namespace velmora {

// Reads a secret by key; none when the store has no entry.
using SecretReader = std::function<std::optional<std::string>(std::string_view key)>;

// Every byte that is not an ASCII letter or digit as "%" and two upper-case hex digits.
std::string percent_encode_credential(std::string_view text);

// Modes `http` and `socks5` with a host and a port: "http://" or "socks5h://" (the proxy
// resolves names), the encoded user and password with "@" when a user is set, the trimmed
// host, ":" and the port. Everything else: none.
std::optional<std::string> resolve_proxy_url(const Settings& settings,
                                             const SecretReader& read_secret);

// The options a client built from the settings gets: the user agent setting when set, the
// proxy from resolve_proxy_url, direct for mode `none`, and for modes `http` and `socks5`
// the demand that their proxy be used.
HttpClientOptions http_client_options(const Settings& settings, const SecretReader& read_secret,
                                      RedirectPolicy redirects = RedirectPolicy::limit(10));

}  // namespace velmora
