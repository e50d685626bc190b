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
    test::TempFolder world;
    fs::create_directories(world / "home");
    fs::create_directories(world / "run");
    fs::permissions(world / "run", fs::perms::owner_all);
    test::ScopedEnv env;
    env.set("HOME", (world / "home").string())
        .set("USERPROFILE", std::nullopt)
        .set("XDG_DATA_HOME", (world / "data").string())
        .set("XDG_CACHE_HOME", (world / "cache").string())
        .set("XDG_CONFIG_HOME", (world / "config").string())
        .set("XDG_RUNTIME_DIR", (world / "run").string());

    AppContext context;
    auto runtime = make_guarded_runtime(2);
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
        .request_show = [&window] { window.record("request show"); },
        .show_main_window = [&window] { window.record("show window"); },
        .quit = [&window](int code) { window.record("quit " + std::to_string(code)); },
        .on_exit =
            [&window](std::function<void()> step) { window.exit_steps.push_back(std::move(step)); },
        .watch_clipboard = [&window](LinkHandover) -> std::expected<void, std::string> {
          window.record("watch clipboard");
          return {};
        },
        .show_tray = [&window]() -> std::expected<void, std::string> {
          window.record("show tray");
          return {};
        },
        .announce_ready = [&window]() -> std::expected<void, std::string> {
          window.record("ready");
          return {};
        },
        .await_page_start = [&page_waits] { ++page_waits; },
    };

    std::expected<void, std::string> started;
    if (c.in_two_parts) {
      std::optional<std::expected<SetupStart, std::string>> start;
      std::thread([&] { start = begin_setup(services, std::nullopt); }).join();
      ASSERT_TRUE(start && start->has_value()) << (start ? start->error() : "no result");
      EXPECT_TRUE(window.steps().empty());
      EXPECT_EQ(states.find<Manager>(), nullptr);
      started = finish_setup(services, std::move(**start), std::nullopt, c.args);
    } else {
      started = setup_app(services, std::nullopt, c.args);
    }
    ASSERT_TRUE(started.has_value()) << started.error();
    EXPECT_EQ(window.steps(), c.steps);
    auto manager = states.find<Manager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_NE(states.find<OpenUrls>(), nullptr);
    EXPECT_TRUE(fs::exists(world / "run" / "velmora.sock"));

    for (auto& step : window.exit_steps)
      step();
    // The start-up tool check runs the system's yt-dlp on the same runtime: on a loaded machine
    // that alone takes seconds.
    EXPECT_TRUE(shut_down_jobs(*manager, 60s));
    EXPECT_FALSE(fs::exists(world / "run" / "velmora.sock"));
    EXPECT_TRUE(runtime->wait_blocking_idle(60s));
    EXPECT_EQ(page_waits.load(), 1);  // the tool check waited for the page's start
  }
}

}  // namespace
}  // namespace velmora
