#pragma once
// The desktop's proxy as the program reads it: the variables http_proxy, https_proxy and
// all_proxy (lower case first, then upper case) and the bypass list no_proxy / NO_PROXY.
// A client reads them once when it is built and picks the proxy per request, so libcurl's
// own lookup of the same variables stays off. A value without "://" is an http proxy.
// A built ProxyEnvironment is immutable and may be shared by any number of threads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/url.h"

namespace velmora {

// Reads one environment variable; none when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment.
EnvironmentReader process_environment();

struct EnvironmentProxy {
  std::string address;   // "http://" added when the value names no scheme
  std::string variable;  // the variable it came from, as spelt in the environment
};

class ProxyEnvironment {
 public:
  static ProxyEnvironment read(const EnvironmentReader& environment);

  // The proxy for a request to `url`: the scheme's own variable, else all_proxy; none when
  // no variable is set or no_proxy names the host.
  std::optional<EnvironmentProxy> proxy_for(const Url& url) const;

  // Every proxy the environment names, for checking them once when a client is built.
  std::vector<EnvironmentProxy> all() const;

 private:
  std::optional<EnvironmentProxy> http_;
  std::optional<EnvironmentProxy> https_;
  std::optional<EnvironmentProxy> any_;
  std::string no_proxy_;
};

// Whether a no_proxy list (comma-separated; blanks allowed) names `host`: "*" names every
// host; a name matches itself and its sub-domains (a leading "." or "*." is ignored); an IP
// address matches itself, and an address with a prefix length ("10.0.0.0/8") its network.
bool no_proxy_matches(std::string_view list, std::string_view host);

}  // namespace velmora
