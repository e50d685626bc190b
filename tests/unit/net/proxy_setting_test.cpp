#include "net/proxy_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora {
namespace {

SecretReader store_with(std::optional<std::string> password) {
  return [password](std::string_view key) -> std::optional<std::string> {
    return key == "proxy" ? password : std::nullopt;
  };
}

Settings with_proxy(ProxyMode mode, std::string host, std::uint16_t port, std::string user) {
  Settings settings = make_default_settings();
  settings.proxy = {mode, std::move(host), port, std::move(user)};
  return settings;
}

TEST(ProxySetting, PercentEncodesEveryByteButLettersAndDigits) {
  EXPECT_EQ(percent_encode_credential("Ab9"), "Ab9");
  EXPECT_EQ(percent_encode_credential("a b@c-._~:"), "a%20b%40c%2D%2E%5F%7E%3A");
  EXPECT_EQ(percent_encode_credential("\xC3\xA9"), "%C3%A9");
}

TEST(ProxySetting, BuildsTheAddressOfAnExplicitProxy) {
  struct Case {
    std::string_view name;
    Settings settings;
    std::optional<std::string> password;
    std::optional<std::string> address;
  };
  const Case cases[] = {
      {"http with login", with_proxy(ProxyMode::http, "  proxy.lan ", 8080, "my user"), "p@ss",
       "http://my%20user:p%40ss@proxy.lan:8080"},
      {"socks without user ignores the password",
       with_proxy(ProxyMode::socks5, "10.0.0.2", 1080, ""), "secret", "socks5h://10.0.0.2:1080"},
      {"user without a stored password", with_proxy(ProxyMode::http, "p", 3128, "bob"),
       std::nullopt, "http://bob:@p:3128"},
      {"port 0", with_proxy(ProxyMode::http, "p", 0, ""), std::nullopt, std::nullopt},
      {"blank host", with_proxy(ProxyMode::socks5, "   ", 1080, ""), std::nullopt, std::nullopt},
      {"mode none", with_proxy(ProxyMode::none, "p", 3128, ""), std::nullopt, std::nullopt},
      {"mode system", with_proxy(ProxyMode::system, "p", 3128, ""), std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_proxy_url(c.settings, store_with(c.password)), c.address) << c.name;
  }
}

TEST(ProxySetting, ClientOptionsFollowTheMode) {
  Settings settings = with_proxy(ProxyMode::none, "", 0, "");
  settings.user_agent = "Custom/1";
  HttpClientOptions none = http_client_options(settings, store_with(std::nullopt));
  EXPECT_TRUE(none.direct);
  EXPECT_FALSE(none.proxy_required);
  EXPECT_EQ(none.user_agent, "Custom/1");

  HttpClientOptions system =
      http_client_options(with_proxy(ProxyMode::system, "", 0, ""), store_with(std::nullopt));
  EXPECT_FALSE(system.direct);
  EXPECT_FALSE(system.proxy_required);
  EXPECT_FALSE(system.proxy);
  EXPECT_FALSE(system.user_agent);

  // An incomplete explicit proxy is still demanded: the client then refuses to send rather
  // than fall back to another route.
  HttpClientOptions incomplete =
      http_client_options(with_proxy(ProxyMode::http, "p", 0, ""), store_with(std::nullopt));
  EXPECT_TRUE(incomplete.proxy_required);
  EXPECT_FALSE(incomplete.proxy);
}

}  // namespace
}  // namespace velmora
