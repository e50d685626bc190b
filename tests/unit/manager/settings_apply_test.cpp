#include "manager/settings_apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/http_client_rebuild.h"
#include "manager/manager_parts.h"
#include "manager/sidecar_net_settings.h"
#include "runner_fixture.h"
#include "settings/settings_json.h"
#include "support/http/loopback_server.h"
#include "support/http/request_address.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

class SettingsApplyTest : public test::RunnerFixture {};

TEST_F(SettingsApplyTest, TheCleanedRecordGoesLiveIsStoredAndTakesEffect) {
  set_max_concurrent(1);
  add_file(1, "gone", DownloadState::paused, 7);
  add_file(2);
  add_file(3);
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));
  const std::size_t log_lines = info(1).log.size();

  Settings next = manager->snapshot_settings();
  next.max_concurrent = 50;
  next.connections = 0;
  next.speed = Speed{100, std::nullopt, 1};
  next.queues = {Queue{"night", " Night ", {}, WhenDoneAction::nothing}};
  const Settings cleaned = apply_settings(manager, next);

  EXPECT_EQ(cleaned.max_concurrent, 10u);
  EXPECT_EQ(cleaned.connections, 1u);
  EXPECT_THAT(std::vector<std::string>({cleaned.queues[0].id, cleaned.queues[1].name}),
              ElementsAre("main", "Night"));
  EXPECT_EQ(manager->snapshot_settings(), cleaned);
  EXPECT_EQ(manager->read_stored_setting(settings_key), write_settings(cleaned));
  EXPECT_EQ(manager->global_limiter()->rate(), 102'400u);
  EXPECT_EQ(manager->hourly_limiter()->rate(), 291u);

  // The download of the queue that is gone moved to main as it was.
  const DownloadInfo moved = info(1);
  EXPECT_EQ(moved.queue, "main");
  EXPECT_EQ(moved.state, DownloadState::paused);
  EXPECT_EQ(moved.queue_pos, 7);
  EXPECT_EQ(moved.log.size(), log_lines);
  EXPECT_EQ(stored(1), moved);

  // The raised limit starts the waiting download at once.
  ASSERT_TRUE(http->runs.wait_running(link_of(3)));
}

TEST_F(SettingsApplyTest, TheClientAndTheToolsUseTheNewNetworkSettings) {
  test::LoopbackHttpServer server;
  secrets["proxy"] = "s=cret";
  Settings next = manager->snapshot_settings();
  next.user_agent = " Agent/1 ";
  next.proxy = Proxy{ProxyMode::none, " proxy.local ", 3128, " bob "};
  apply_settings(manager, next);

  auto response =
      manager->get_http_client().send({.url = test::request_address(server.url("/file?size=1"))});
  ASSERT_TRUE(response.has_value()) << response.error().message;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("User-Agent"), "Agent/1");
  EXPECT_EQ(get_sidecar_net_settings(), (SidecarNetSettings{std::nullopt, "Agent/1", true}));

  next.proxy.mode = ProxyMode::http;
  apply_settings(manager, next);
  EXPECT_EQ(get_sidecar_net_settings(),
            (SidecarNetSettings{"http://bob:s%3Dcret@proxy.local:3128", "Agent/1", false}));
}

// A proxy setting that can't be used must not read as "no proxy" to the
// tools (they would go straight to the site), and a user agent that can't
// stand in a header is not handed on.
TEST_F(SettingsApplyTest, TheToolsAreToldWhenTheProxySettingCantBeUsed) {
  struct Case {
    Proxy proxy;
    std::string user_agent;
    SidecarNetSettings published;
  };
  const Case cases[] = {
      {Proxy{ProxyMode::http, " ", 3128, ""}, "Agent/1", {std::nullopt, "Agent/1", false, true}},
      {Proxy{ProxyMode::socks5, "proxy.local", 0, ""},
       "",
       {std::nullopt, std::nullopt, false, true}},
      {Proxy{ProxyMode::http, "bad host", 3128, ""}, "", {std::nullopt, std::nullopt, false, true}},
      {Proxy{ProxyMode::system, "", 0, ""},
       "Agent/1\r\nX-Evil: 1",
       {std::nullopt, std::nullopt, false, false}},
      {Proxy{ProxyMode::socks5, "proxy.local", 1080, ""},
       "Agent/2",
       {"socks5h://proxy.local:1080", "Agent/2", false, false}},
  };
  for (const Case& c : cases) {
    {
      auto settings = ManagerParts::settings(*manager).lock();
      settings->proxy = c.proxy;
      settings->user_agent = c.user_agent;
    }
    rebuild_http_client(*manager);
    EXPECT_EQ(get_sidecar_net_settings(), c.published) << c.proxy.host << " " << c.user_agent;
  }
}

}  // namespace
}  // namespace velmora
