// The self-update task's steps, held and run by the test, over a scripted updater and a Manager
// on a real store: when it checks, when it tells the page, when it installs by itself.

#include "app/app_update_task.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "commands/manager_state.h"
#include "diagnostics/program_log.h"
#include "manager/manager_parts.h"
#include "manager/settings_apply.h"
#include "unit/app/recording_notifier.h"
#include "unit/commands/fake_app_updater.h"
#include "unit/commands/fake_command_host.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

using std::chrono::milliseconds;
using test::offer_of;

// A file that can't be opened gives an empty list, the same as an empty file.
std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

using test::RecordingNotifier;

// Replaces the task's timer by a queue: whatever the task schedules lands in `held`, and a test
// runs it with run_next. Hours of waiting pass at once, and the delays asked for can be compared
// exactly.
class AppUpdateTaskTest : public test::ManagerFixture {
 protected:
  void SetUp() override {
    manager = make_manager();
    states.manage(manager);
    // Comes last in the set-up because the task is handed the manager and the states, which must
    // be ready by then.
    watch_app_updates({service, manager, events, notifier, states, "1.1.1"},
                      [this](milliseconds delay, std::function<void()> step) {
                        held.emplace_back(delay, std::move(step));
                      });
  }
  // Runs the one pending step; its delay.
  milliseconds run_next() {
    // One pending step is the rule of the task: none would mean it has stopped, two that it runs
    // twice over.
    EXPECT_EQ(held.size(), 1u) << "the task keeps exactly one step pending";
    // A delay of -1 matches no expected value, so a stopped task fails the caller's comparison too
    // instead of reading an empty queue.
    if (held.empty()) return milliseconds(-1);
    // Taken out of the queue before it runs, so that afterwards `held` contains just what the step
    // itself scheduled.
    auto [delay, step] = std::move(held.front());
    held.pop_front();
    step();
    return delay;
  }
  // Starts from a snapshot, so the settings not named here keep their values.
  void set(bool auto_update, std::string skip_version) {
    Settings settings = manager->snapshot_settings();
    settings.auto_update = auto_update;
    settings.skip_version = std::move(skip_version);
    apply_settings(manager, settings);
  }
  std::vector<std::string> announced() const { return events.payloads("app-update"); }
  void add_download(std::uint64_t id, DownloadState state) {
    insert(*manager, make_info(id, state), make_file_job(folder.path() / "d", "f.zip"));
  }

  // Shared with the service built from it on the next line, so it must be declared first. Tests
  // change the script between steps to decide what the next check or download gives.
  std::shared_ptr<test::FakeUpdateScript> script = std::make_shared<test::FakeUpdateScript>();
  std::shared_ptr<AppUpdateService> service = test::fake_update_service(script);
  std::shared_ptr<Manager> manager;
  AppStates states;
  test::RecordingEvents events;
  RecordingNotifier notifier;
  std::deque<std::pair<milliseconds, std::function<void()>>> held;
};

constexpr milliseconds two_minutes{120'000};
constexpr milliseconds twelve_hours{43'200'000};
constexpr milliseconds one_minute{60'000};
constexpr std::string_view offer_1_2_0 =
    R"({"version":"1.2.0","current":"1.1.1","notes":"Notes."})";

// The delay that run_next returns was asked for before the step ran. What a step decides about the
// next wait therefore shows in the following call.
TEST_F(AppUpdateTaskTest, WithoutAutoUpdateThePageIsToldOfEveryOfferNotSkipped) {
  set(false, "1.2.0");
  // A failed check is retried at the ordinary interval: the next step is again twelve hours away.
  script->check = std::unexpected(std::string("Couldn't connect to the server."));
  EXPECT_EQ(run_next(), two_minutes) << "the first check waits two minutes";
  script->check = offer_of("1.2.0");
  EXPECT_EQ(run_next(), twelve_hours);
  EXPECT_TRUE(announced().empty()) << "no network, then the skipped version: nothing";
  script->check = offer_of("1.3.0");
  EXPECT_EQ(run_next(), twelve_hours);
  set(false, "");
  script->check = offer_of("1.2.0");
  EXPECT_EQ(run_next(), twelve_hours);
  EXPECT_EQ(run_next(), twelve_hours) << "an offer is told again at every check";
  // Five checks give three announcements: the failed one and the skipped 1.2.0 are silent, then
  // come 1.3.0 once and 1.2.0 twice.
  EXPECT_EQ(announced(),
            (std::vector<std::string>{R"({"version":"1.3.0","current":"1.1.1","notes":"Notes."})",
                                      std::string(offer_1_2_0), std::string(offer_1_2_0)}));
  EXPECT_EQ(script->count("download"), 0);
  EXPECT_TRUE(notifier.shown.empty());
}

TEST_F(AppUpdateTaskTest, AutoUpdateWaitsUntilNoDownloadIsActiveThenAnnouncesAndInstalls) {
  set(true, "1.2.0");  // a skipped version counts for nothing here
  script->check = offer_of("1.2.0");
  add_download(1, DownloadState::downloading);
  // This one stays paused to the end and the update still goes ahead, so a paused download doesn't
  // hold it back.
  add_download(2, DownloadState::paused);
  // This step finds the offer but also download 1 at work, so it installs nothing and asks to look
  // again in a minute.
  EXPECT_EQ(run_next(), two_minutes);
  EXPECT_EQ(run_next(), one_minute);
  ManagerParts::downloads(*manager).lock()->at(1).info.state = DownloadState::merging;
  EXPECT_EQ(run_next(), one_minute);
  ManagerParts::downloads(*manager).lock()->at(1).info.state = DownloadState::done;
  add_download(3, DownloadState::finishing);  // started between two looks
  // Download 1 is done by now, but the new one is finishing, and that counts as active too.
  EXPECT_EQ(run_next(), one_minute);
  EXPECT_TRUE(notifier.shown.empty());
  EXPECT_EQ(script->count("download"), 0);

  // A failed download no longer blocks. With 1 done, 2 paused and 3 failed, the next look
  // installs.
  ManagerParts::downloads(*manager).lock()->at(3).info.state = DownloadState::error;
  EXPECT_EQ(run_next(), one_minute);
  EXPECT_EQ(
      notifier.shown,
      (std::vector<std::pair<std::string, std::string>>{{"Updating Velmora", "Velmora 1.2.0"}}));
  // The restart is the last call the updater gets, after the download.
  EXPECT_EQ(script->recorded().back(), "restart");
  EXPECT_TRUE(announced().empty());
}

TEST_F(AppUpdateTaskTest, AFailedAutomaticUpdateIsLoggedAndOfferedInTheWindow) {
  // The process's log is set once; this is the only test of the program that writes to it.
  ASSERT_TRUE(set_log_folder(folder.path()));
  set(true, "");
  script->check = offer_of("1.2.0");
  script->download_error = "The download ended early.";
  // With no download active, the same step checks, tries to install and fails, then falls back to
  // telling the page.
  EXPECT_EQ(run_next(), two_minutes);
  EXPECT_EQ(announced(), std::vector<std::string>{std::string(offer_1_2_0)});
  const std::vector<std::string> lines = read_lines(folder.path() / log_file_name);
  ASSERT_EQ(lines.size(), 1u);
  // Only the end of the line is compared, which leaves whatever precedes the level free.
  EXPECT_TRUE(lines[0].ends_with(
      " [error] automatic update failed: Update download failed: The download ended early."))
      << lines[0];
  EXPECT_EQ(script->count("restart"), 0);

  // An installation from the window under way: the automatic one gives way and says so.
  script->download_error.reset();
  // That this succeeds also shows that the failed attempt above gave up its hold on the
  // installation.
  ASSERT_TRUE(service->begin_install());
  // After a failure the task is back at the twelve-hour interval; it doesn't retry every minute.
  EXPECT_EQ(run_next(), twelve_hours);
  EXPECT_EQ(announced().size(), 2u);
  EXPECT_TRUE(
      read_lines(folder.path() / log_file_name)
          .back()
          .ends_with(" [error] automatic update failed: The update is already being installed."));
  // Still the one download from the first attempt: the refused one stopped before fetching
  // anything.
  EXPECT_EQ(script->count("download"), 1);
}

}  // namespace
}  // namespace velmora
