// Set-up without a window, in a home of its own without a Downloads folder (the pipe then saves
// into the home folder): it builds the Manager, registers what the commands look up, serves the
// pipe and runs the window side's steps in order, showing the window unless started with
// "--minimized"; its exit steps remove the socket. Run in two parts, as the program does, the
// first part (on a thread of its own, beside the toolkit's start) touches none of the window
// side and registers nothing.

#include "app/setup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "commands/open_urls.h"
#include "core/guarded_task.h"
#include "manager/job_actions.h"
#include "manager/manager.h"
#include "platform/local_endpoint.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "unit/app/recording_notifier.h"
#include "unit/commands/fake_command_host.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class NoPower : public PowerActions {
 public:
  std::expected<void, std::string> suspend() override { return {}; }
  std::expected<void, std::string> power_off() override { return {}; }
};

// What the window side saw of set-up, in order.
class WindowSide {
 public:
  void record(std::string step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(std::move(step));
  }
  std::vector<std::string> steps() {
    std::lock_guard lock(mutex_);
    return steps_;
  }
  std::vector<std::function<void()>> exit_steps;

 private:
  std::mutex mutex_;
  std::vector<std::string> steps_;
};

std::shared_ptr<AppUpdateService> idle_update_service() {
  AppUpdateService::Parts parts;
  parts.make_updater = [] -> std::expected<std::unique_ptr<AppUpdater>, std::string> {
    return std::unexpected(std::string("No updates in this test."));
  };
  parts.restart = [] {};
  return std::make_shared<AppUpdateService>(std::move(parts));
}

// A home of its own and the window side's stand-ins, as set-up sees them.
struct SetupWorld {
  SetupWorld() {
    fs::create_directories(world / "home");
    fs::create_directories(world / "run");
    fs::permissions(world / "run", fs::perms::owner_all);
    env.set("HOME", (world / "home").string())
        .set("USERPROFILE", std::nullopt)
        .set("XDG_DATA_HOME", (world / "data").string())
        .set("XDG_CACHE_HOME", (world / "cache").string())
        .set("XDG_CONFIG_HOME", (world / "config").string())
        .set("XDG_RUNTIME_DIR", (world / "run").string());
  }

  // Runs the exit steps and waits for what set-up started to end.
  void end(Manager& manager) {
    for (auto& step : window.exit_steps)
      step();
    // The start-up tool check runs the system's yt-dlp on the same runtime: on a loaded machine
    // that alone takes seconds.
    EXPECT_TRUE(shut_down_jobs(manager, 60s));
    EXPECT_TRUE(runtime->wait_blocking_idle(60s));
  }

  test::TempFolder world;
  test::ScopedEnv env;
  AppContext context;
  std::shared_ptr<TaskRuntime> runtime = make_guarded_runtime(2);
  AppStates states;
  test::RecordingEvents events;
  test::RecordingNotifier notifier;
  NoPower power;
  WindowSide window;
  std::atomic<int> page_waits{0};
  SetupServices services{
      .context = context,
      .runtime = runtime,
      .states = states,
      .events = events,
      .notifier = notifier,
      .power = power,
      .app_updates = idle_update_service(),
      .user_is_looking = [] { return false; },
      .request_show = [this] { window.record("request show"); },
      .show_main_window = [this] { window.record("show window"); },
      .quit = [this](int code) { window.record("quit " + std::to_string(code)); },
      .on_exit =
          [this](std::function<void()> step) { window.exit_steps.push_back(std::move(step)); },
      .watch_clipboard = [this](LinkHandover) -> std::expected<void, std::string> {
        window.record("watch clipboard");
        return {};
      },
      .show_tray = [this]() -> std::expected<void, std::string> {
        window.record("show tray");
        return {};
      },
      .announce_ready = [this]() -> std::expected<void, std::string> {
        window.record("ready");
        return {};
      },
      .await_page_start = [this] { ++page_waits; },
  };
};

std::expected<SetupStart, std::string> begin_on_thread(const SetupServices& services,
                                                       const std::optional<ipc::Add>& link) {
  std::optional<std::expected<SetupStart, std::string>> start;
  std::thread([&] { start = begin_setup(services, link); }).join();
  return std::move(*start);
}

TEST(SetupTest, BuildsTheProgramAndRunsTheWindowStepsInOrder) {
  struct Case {
    std::vector<std::string_view> args;
    bool in_two_parts;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {{}, false, {"watch clipboard", "show tray", "show window", "ready"}},
      {{"--minimized"}, false, {"watch clipboard", "show tray", "ready"}},
      {{}, true, {"watch clipboard", "show tray", "show window", "ready"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.steps.size() << (c.in_two_parts ? " in two parts" : ""));
    SetupWorld world;
    const SetupServices& services = world.services;

    std::expected<void, std::string> started;
    if (c.in_two_parts) {
      auto start = begin_on_thread(services, std::nullopt);
      ASSERT_TRUE(start.has_value()) << start.error();
      EXPECT_TRUE(world.window.steps().empty());
      EXPECT_EQ(world.states.find<Manager>(), nullptr);
      started = finish_setup(services, std::move(*start), std::nullopt, c.args);
    } else {
      started = setup_app(services, std::nullopt, c.args);
    }
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(world.window.steps(), c.steps);
    auto manager = world.states.find<Manager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(world.states.find<OpenUrls>(), nullptr);
    EXPECT_TRUE(fs::exists(world.world / "run" / "velmora.sock"));

    world.end(*manager);
    EXPECT_FALSE(fs::exists(world.world / "run" / "velmora.sock"));
    EXPECT_EQ(world.page_waits.load(), 1);  // the tool check waited for the page's start
  }
}

// Between the two parts the window is built, which on a loaded machine takes seconds: a start
// that loses the lock meanwhile must still reach the holder, whatever the wait.
TEST(SetupTest, AStartThatLosesTheLockHandsItsLinkToAHolderStillSettingUp) {
  SetupWorld world;
  auto holder = begin_on_thread(world.services, std::nullopt);
  ASSERT_TRUE(holder.has_value()) << holder.error();
  EXPECT_TRUE(connect_local_endpoint(world.world / "run" / "velmora.sock").has_value())
      << "the pipe listens from the moment the lock is held";

  const ipc::Add link{1, "https://example.com/second.zip", "", false};
  std::optional<std::expected<SetupStart, std::string>> loser;
  std::thread second([&] { loser = begin_setup(world.services, link); });
  std::this_thread::sleep_for(300ms);  // the second start's request now waits for the holder
  ASSERT_TRUE(finish_setup(world.services, std::move(*holder), std::nullopt, {}).has_value());
  second.join();

  ASSERT_TRUE(loser && loser->has_value()) << (loser ? loser->error() : "no result");
  EXPECT_EQ((*loser)->handed_over, std::optional<int>(0));
  auto urls = world.states.find<OpenUrls>();
  ASSERT_NE(urls, nullptr);
  EXPECT_EQ(urls->take(), std::vector<std::string>{link.url});
  world.end(*world.states.find<Manager>());
}

}  // namespace
}  // namespace velmora
