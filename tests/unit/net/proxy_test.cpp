// Requests through real proxies on loopback: Debian's tinyproxy (Basic login) and microsocks
// (SOCKS5 with a user and password), configured the way the settings configure them.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/log.h"
#include "net/http_client.h"
#include "net/proxy_setting.h"
#include "net/user_agent.h"
#include "support/http/loopback_server.h"
#include "support/http/request_address.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view setting_failed =
    "Couldn't connect through the proxy server in the proxy setting.";

class ProxyTest : public ::testing::Test {
 protected:
  static Settings proxy_settings(ProxyMode mode, std::uint16_t port, std::string user) {
    Settings settings = make_default_settings();
    settings.proxy = {mode, " 127.0.0.1 ", port, std::move(user)};
    return settings;
  }

  static SecretReader password(std::string secret) {
    return [secret](std::string_view key) -> std::optional<std::string> {
      return key == "proxy" ? std::optional(secret) : std::nullopt;
    };
  }

  static HttpClient client_for(HttpClientOptions options) {
    options.timings = {.connect = 2s, .stall = 2s};
    return build_http_client(std::move(options));
  }

  static EnvironmentReader environment(std::map<std::string, std::string, std::less<>> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
      auto it = values.find(name);
      return it == values.end() ? std::nullopt : std::optional(it->second);
    };
  }

  std::expected<HttpResponse, NetError> fetch(const HttpClient& client) const {
    return client.send({.url = test::request_address(server_.url("/file?size=2000"))});
  }

  std::vector<std::string> error_lines() { return log_.texts(LogLevel::error); }

  test::LogCapture log_;
  test::LoopbackHttpServer server_;
};

TEST_F(ProxyTest, HttpProxyWithABasicLogin) {
  test::TinyProxy proxy("alice", "s3cr.t-x_9");
  auto through = fetch(client_for(http_client_options(
      proxy_settings(ProxyMode::http, proxy.port(), "alice"), password("s3cr.t-x_9"))));
  ASSERT_TRUE(through) << through.error().message;
  EXPECT_EQ(through->status(), 200);
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].header("Via").value_or("").find("tinyproxy"), std::string::npos);
  EXPECT_FALSE(requests[0].header("Proxy-Authorization"));

  auto refused = fetch(client_for(http_client_options(
      proxy_settings(ProxyMode::http, proxy.port(), "alice"), password("wrong"))));
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->status(), 200);  // tinyproxy answers 401 to a wrong login
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ProxyTest, Socks5ProxyWithAUserAndPassword) {
  test::MicroSocks proxy("bob", "p@ss w.rd");
  auto through = fetch(client_for(http_client_options(
      proxy_settings(ProxyMode::socks5, proxy.port(), "bob"), password("p@ss w.rd"))));
  ASSERT_TRUE(through) << through.error().message;
  EXPECT_EQ(through->status(), 200);
  EXPECT_EQ(server_.requests().size(), 1u);

  auto refused = fetch(client_for(http_client_options(
      proxy_settings(ProxyMode::socks5, proxy.port(), "bob"), password("nope"))));
  ASSERT_FALSE(refused);
  EXPECT_EQ(describe_network_error(refused.error()), setting_failed);
  EXPECT_EQ(server_.requests().size(), 1u);
}

TEST_F(ProxyTest, ADeadProxyFailsNamingTheSettingAndNeverGoesDirect) {
  for (ProxyMode mode : {ProxyMode::http, ProxyMode::socks5}) {
    HttpClient client = client_for(
        http_client_options(proxy_settings(mode, test::unused_loopback_port(), ""), password("")));
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto response = fetch(client);
      ASSERT_FALSE(response);
      EXPECT_EQ(describe_network_error(response.error()), setting_failed);
    }
  }
  EXPECT_TRUE(server_.requests().empty());
  // One line per client, not one per request.
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("proxy setting: "));
}

TEST_F(ProxyTest, AProxyWhoseNameCantBeResolvedFailsNamingTheSetting) {
  for (ProxyMode mode : {ProxyMode::http, ProxyMode::socks5}) {
    Settings settings = proxy_settings(mode, 1080, "");
    settings.proxy.host = "proxy.invalid";
    HttpClientOptions options = http_client_options(settings, password(""));
    // The look-up's own failure is the event; a slow resolver must not turn it into a time-out.
    options.timings = {.connect = 60s, .stall = 60s};
    auto response = fetch(build_http_client(std::move(options)));
    ASSERT_FALSE(response);
    EXPECT_EQ(describe_network_error(response.error()), setting_failed);
  }
  EXPECT_TRUE(server_.requests().empty());
  auto lines = error_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("proxy setting: ")) << lines[1];
}

TEST_F(ProxyTest, AProxyThatCantBeUsedFailsEveryRequest) {
  Settings incomplete = proxy_settings(ProxyMode::http, 0, "");
  HttpClientOptions missing_port = http_client_options(incomplete, password(""));
  HttpClientOptions bad_address;
  bad_address.proxy = "http://";
  HttpClientOptions socks4;
  socks4.proxy = "socks4://127.0.0.1:1080";
  for (HttpClientOptions options : {missing_port, bad_address, socks4}) {
    auto response = fetch(client_for(options));
    ASSERT_FALSE(response);
    EXPECT_EQ(describe_network_error(response.error()),
              "The proxy server in the proxy setting can't be used. Check its host and port.");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(error_lines().size(), 3u);
}

TEST_F(ProxyTest, AnUnusableUserAgentKeepsTheProxy) {
  test::TinyProxy proxy("alice", "pw");
  Settings settings = proxy_settings(ProxyMode::http, proxy.port(), "alice");
  settings.user_agent = "Broken\r\nAgent";
  auto response = fetch(client_for(http_client_options(settings, password("pw"))));
  ASSERT_TRUE(response);
  auto request = server_.requests().at(0);
  EXPECT_TRUE(request.header("Via"));
  EXPECT_EQ(request.header("User-Agent"), built_in_user_agent);
}

TEST_F(ProxyTest, SystemModeReadsTheProxyVariablesWithTheBypassList) {
  test::TinyProxy proxy("alice", "pw");
  std::string address = "http://alice:pw@127.0.0.1:" + std::to_string(proxy.port());
  HttpClientOptions system = http_client_options(proxy_settings(ProxyMode::system, 0, ""), {});

  system.environment = environment({{"HTTP_PROXY", address}});
  ASSERT_TRUE(fetch(client_for(system)));
  EXPECT_TRUE(server_.requests().back().header("Via"));

  system.environment = environment({{"http_proxy", address}, {"no_proxy", "localhost,127.0.0.1"}});
  ASSERT_TRUE(fetch(client_for(system)));
  EXPECT_FALSE(server_.requests().back().header("Via"));

  // Mode none ignores the variables altogether.
  HttpClientOptions none = http_client_options(proxy_settings(ProxyMode::none, 0, ""), {});
  none.environment = environment({{"http_proxy", address}});
  ASSERT_TRUE(fetch(client_for(none)));
  EXPECT_FALSE(server_.requests().back().header("Via"));
}

TEST_F(ProxyTest, ASystemProxyThatCantBeUsedNamesItsVariable) {
  HttpClientOptions system = http_client_options(proxy_settings(ProxyMode::system, 0, ""), {});
  system.environment = environment({{"http_proxy", "socks4://127.0.0.1:9"}});
  auto broken = fetch(client_for(system));
  ASSERT_FALSE(broken);
  EXPECT_EQ(describe_network_error(broken.error()),
            "The system proxy in http_proxy can't be used. Check the proxy setting.");

  system.environment = environment(
      {{"all_proxy", "http://127.0.0.1:" + std::to_string(test::unused_loopback_port())}});
  auto dead = fetch(client_for(system));
  ASSERT_FALSE(dead);
  EXPECT_EQ(describe_network_error(dead.error()),
            "Couldn't connect through the system proxy in all_proxy.");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace velmora
