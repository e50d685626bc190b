// The desktop's proxy variables and no_proxy. The input's first line is the address of a
// request; each further line is one variable, "NAME=value". A proxy chosen always names a
// scheme and comes from one of the variables given.
#include <map>

#include "core/url.h"
#include "fuzz/fuzz_input.h"
#include "net/proxy_environment.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [address, rest] = velmora::fuzz::split_first_line(velmora::fuzz::as_text(data, size));
  std::map<std::string, std::string, std::less<>> variables;
  while (!rest.empty()) {
    auto [line, next] = velmora::fuzz::split_first_line(rest);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
      variables[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    rest = next;
  }
  const auto environment =
      velmora::ProxyEnvironment::read([&](std::string_view name) -> std::optional<std::string> {
        auto it = variables.find(name);
        if (it == variables.end()) return std::nullopt;
        return it->second;
      });
  for (const velmora::EnvironmentProxy& proxy : environment.all()) {
    require(proxy.address.find("://") != std::string::npos, "a proxy names its scheme");
    require(variables.contains(proxy.variable), "a proxy comes from a variable given");
  }
  if (auto url = velmora::Url::parse(address)) {
    (void)environment.proxy_for(*url);
    for (const auto& [name, value] : variables)
      (void)velmora::no_proxy_matches(value, url->host());
  }
  require(velmora::no_proxy_matches("*", "example.com"), "* names every host");
  return 0;
}
