/*
 * Finds the proxy for a request from environment variables and applies the bypass list.
 * ProxyEnvironment::read takes its values once through an EnvironmentReader, and proxy_for and all
 * then work on those copies, so later changes to the environment have no effect on them. The
 * bypass test lower-cases the host, tries to read it as an IP address, and then compares it with
 * one list entry after another: by address bits for an IP host, by text for a name.
 */
#include "net/proxy_environment.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "core/unicode.h"

namespace velmora {
namespace {

std::optional<EnvironmentProxy> read_variable(const EnvironmentReader& environment,
                                              std::string_view lower) {
  // A variable that is unset or holds only white space doesn't end the search, so a blank
  // http_proxy still lets HTTP_PROXY count.
  for (const std::string& name : {std::string(lower), unicode::ascii_uppercase(lower)}) {
    auto value = environment(name);
    if (!value) continue;
    std::string_view trimmed = unicode::trim_white_space(*value);
    if (trimmed.empty()) continue;
    std::string address(trimmed);
    if (address.find("://") == std::string::npos) address.insert(0, "http://");
    return EnvironmentProxy{std::move(address), name};
  }
  return std::nullopt;
}

// An IPv4 or IPv6 address as bytes (4 or 16 of them); none for a name.
struct IpAddress {
  std::array<unsigned char, 16> bytes{};
  std::size_t size = 0;
};

std::optional<IpAddress> read_ip(std::string_view text) {
  // An IPv6 host in a URL stands in brackets, which inet_pton doesn't accept: "[::1]" is read as
  // "::1".
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  std::string owned(text);
  IpAddress ip;
  if (inet_pton(AF_INET, owned.c_str(), ip.bytes.data()) == 1) {
    ip.size = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, owned.c_str(), ip.bytes.data()) == 1) {
    ip.size = 16;
    return ip;
  }
  return std::nullopt;
}

bool same_prefix(const IpAddress& a, const IpAddress& b, std::size_t bits) {
  if (a.size != b.size || bits > a.size * 8) return false;
  std::size_t whole = bits / 8;
  if (std::memcmp(a.bytes.data(), b.bytes.data(), whole) != 0) return false;
  std::size_t rest = bits % 8;
  // Also keeps a full-length prefix from reading past the address: for /128, `whole` is 16, one
  // beyond the last byte.
  if (rest == 0) return true;
  auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return (a.bytes[whole] & mask) == (b.bytes[whole] & mask);
}

bool entry_matches(std::string_view entry, std::string_view host,
                   const std::optional<IpAddress>& host_ip) {
  if (entry == "*") return true;
  if (host_ip) {
    std::size_t slash = entry.find('/');
    auto network = read_ip(entry.substr(0, slash));
    if (!network) return false;
    // Without a "/" the whole address has to match: 32 bits for IPv4, 128 for IPv6.
    std::size_t bits = network->size * 8;
    if (slash != std::string_view::npos) {
      std::string_view digits = entry.substr(slash + 1);
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), bits);
      if (ec != std::errc{} || end != digits.data() + digits.size()) return false;
    }
    return same_prefix(*host_ip, *network, bits);
  }
  if (entry.starts_with("*.")) entry.remove_prefix(2);
  if (entry.starts_with('.')) entry.remove_prefix(1);
  // An entry of "." ends up empty here and would otherwise match a host that ends in a dot.
  if (entry.empty()) return false;
  std::string name = unicode::ascii_lowercase(entry);
  // The dot before the suffix keeps "example.com" from matching "badexample.com". The index can't
  // wrap: a host that ends with the name but isn't equal to it is longer.
  return host == name || (host.ends_with(name) && host[host.size() - name.size() - 1] == '.');
}

}  // namespace

EnvironmentReader process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyEnvironment ProxyEnvironment::read(const EnvironmentReader& environment) {
  ProxyEnvironment result;
  result.http_ = read_variable(environment, "http_proxy");
  result.https_ = read_variable(environment, "https_proxy");
  result.any_ = read_variable(environment, "all_proxy");
  // Unlike the proxy variables, a no_proxy that is set but empty ends the search and hides
  // NO_PROXY.
  for (std::string_view name : {"no_proxy", "NO_PROXY"}) {
    if (auto list = environment(name)) {
      result.no_proxy_ = *list;
      break;
    }
  }
  return result;
}

std::optional<EnvironmentProxy> ProxyEnvironment::proxy_for(const Url& url) const {
  // Any scheme other than https uses the http_proxy value.
  const auto& own = url.scheme() == "https" ? https_ : http_;
  const auto& chosen = own ? own : any_;
  if (!chosen || no_proxy_matches(no_proxy_, url.host())) return std::nullopt;
  return chosen;
}

std::vector<EnvironmentProxy> ProxyEnvironment::all() const {
  std::vector<EnvironmentProxy> proxies;
  for (const auto* entry : {&http_, &https_, &any_}) {
    if (*entry) proxies.push_back(**entry);
  }
  return proxies;
}

bool no_proxy_matches(std::string_view list, std::string_view host) {
  std::string lower_host = unicode::ascii_lowercase(host);
  auto host_ip = read_ip(lower_host);
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view entry = unicode::trim_white_space(list.substr(0, comma));
    // The last entry needs its own case: npos + 1 wraps to 0, which would leave the list unchanged
    // and the loop endless.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (!entry.empty() && entry_matches(entry, lower_host, host_ip)) return true;
  }
  return false;
}

}  // namespace velmora
