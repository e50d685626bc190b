#include "net/proxy_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace velmora {
namespace {

EnvironmentReader fake(std::map<std::string, std::string, std::less<>> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

std::optional<std::string> proxy_for(const ProxyEnvironment& env, std::string_view url) {
  auto proxy = env.proxy_for(*Url::parse(url));
  if (!proxy) return std::nullopt;
  return proxy->variable + " " + proxy->address;
}

TEST(ProxyEnvironment, PicksTheSchemesVariableThenAllProxy) {
  auto env = ProxyEnvironment::read(fake({{"https_proxy", "secure:3128"},
                                          {"HTTP_PROXY", "http://plain:8080"},
                                          {"ALL_PROXY", "socks5h://any:1080"}}));
  EXPECT_EQ(proxy_for(env, "https://h.org/"), "https_proxy http://secure:3128");
  EXPECT_EQ(proxy_for(env, "http://h.org/"), "HTTP_PROXY http://plain:8080");

  auto only_all = ProxyEnvironment::read(fake({{"all_proxy", "socks5h://any:1080"}}));
  EXPECT_EQ(proxy_for(only_all, "https://h.org/"), "all_proxy socks5h://any:1080");
  EXPECT_FALSE(proxy_for(ProxyEnvironment::read(fake({})), "http://h.org/"));
}

TEST(ProxyEnvironment, LowerCaseWinsAndBlankValuesCountAsUnset) {
  auto env = ProxyEnvironment::read(fake({{"http_proxy", "lower:1"},
                                          {"HTTP_PROXY", "upper:2"},
                                          {"https_proxy", "  "},
                                          {"HTTPS_PROXY", "upper:3"}}));
  EXPECT_EQ(proxy_for(env, "http://h.org/"), "http_proxy http://lower:1");
  EXPECT_EQ(proxy_for(env, "https://h.org/"), "HTTPS_PROXY http://upper:3");
}

TEST(ProxyEnvironment, NoProxyBypassesTheNamedHosts) {
  auto env = ProxyEnvironment::read(
      fake({{"http_proxy", "p:1"}, {"NO_PROXY", "localhost, .corp.example,10.0.0.0/8"}}));
  EXPECT_FALSE(proxy_for(env, "http://localhost:8080/"));
  EXPECT_FALSE(proxy_for(env, "http://files.corp.example/"));
  EXPECT_FALSE(proxy_for(env, "http://10.2.3.4/"));
  EXPECT_TRUE(proxy_for(env, "http://11.2.3.4/"));
  EXPECT_TRUE(proxy_for(env, "http://notcorp.example/"));
}

TEST(NoProxy, MatchesNamesAddressesAndNetworks) {
  struct Case {
    std::string_view list;
    std::string_view host;
    bool bypass;
  };
  const Case cases[] = {
      {"*", "anything.org", true},
      {"example.org", "example.org", true},
      {"example.org", "dl.Example.ORG", true},
      {"example.org", "badexample.org", false},
      {".example.org", "example.org", true},
      {"*.example.org", "a.example.org", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.0.0.2", true},
      {"192.168.0.0/16", "192.169.0.1", false},
      {"::1", "[::1]", true},
      {"fd00::/8", "[fd12::1]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"", "example.org", false},
      {" , ,", "example.org", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(no_proxy_matches(c.list, c.host), c.bypass) << c.list << " / " << c.host;
  }
}

}  // namespace
}  // namespace velmora
