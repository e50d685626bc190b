/*
 * Tests when the yt-dlp upkeep asks for a new version, first as a pure age rule and then as a
 * chain of timed steps. The fixture joins a fake yt-dlp, a manual clock, an updater whose feed
 * cannot be reached, and a holder that keeps each scheduled step until run_next() runs it. Since
 * no check can succeed, the stamped last_check shows whether a pass checked. The steps build on
 * one another, so their order matters.
 */
#include "app/ytdlp_maintenance.h"

#include <gtest/gtest.h>

#include "manager/settings_apply.h"
#include "media/sidecar_paths.h"
#include "support/fake_ytdlp.h"
#include "support/http/loopback_server.h"
#include "support/temp_folder.h"
#include "unit/app/held_steps.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t start_ms = 1'760'000'000'000;
constexpr std::int64_t hour_ms = 3'600'000;

TEST(YtdlpCheckDueTest, ALastCheckTwentyHoursOldIsDue) {
  const std::int64_t now = start_ms;
  EXPECT_FALSE(ytdlp_check_due(now, now - 20 * hour_ms + 60'000));
  // Twenty hours are 72,000,000 ms: an age of 71,999,999 ms is still too young, and the exact
  // limit counts as due.
  EXPECT_FALSE(ytdlp_check_due(now, now - 20 * hour_ms + 1));
  EXPECT_TRUE(ytdlp_check_due(now, now - 20 * hour_ms));
  EXPECT_TRUE(ytdlp_check_due(now, 0));
  EXPECT_FALSE(ytdlp_check_due(now, now + hour_ms)) << "a check in the future is 0 ms old";
}

class YtdlpMaintenanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.print("2025.01.01\n");
    manager = test::make_plain_manager(data.path(), clock);
  }

  // The override is set through a free function and would outlive this fixture, so it is cleared
  // for the next test.
  void TearDown() override { set_ytdlp_override(std::nullopt); }

  std::uint64_t last_check() const { return updater->read_state().last_check; }
  void set_last_check(std::int64_t at) {
    updater->change_state(
        [at](YtdlpUpdateState& s) { s.last_check = static_cast<std::uint64_t>(at); });
  }
  void set_auto_update(bool on) {
    Settings settings = manager->snapshot_settings();
    settings.ytdlp_auto_update = on;
    apply_settings(manager, settings);
  }

  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  test::TempFolder data;
  ManualClock clock{start_ms};
  std::shared_ptr<Manager> manager;
  // A feed nothing answers: every check fails at once, but still stamps its time.
  const std::string nowhere =
      "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/latest";
  // Members are initialised in the order they are declared, so data and nowhere have to stand
  // above this one.
  std::shared_ptr<YtdlpUpdater> updater = std::make_shared<YtdlpUpdater>(
      data / "yt-dlp-updates", YtdlpReleaseFeed{nowhere, "https://127.0.0.1/"},
      YtdlpUpdateTimings{.tools = {.refused_start_step = 1ms, .run_limit = 10s}});
  test::HeldSteps steps{clock};
};

TEST_F(YtdlpMaintenanceTest,
       LearnsTheShippedVersionThenChecksAtMostOnceInTwentyHoursLookingEverySix) {
  set_ytdlp_override(data / "stale" / "yt-dlp.exe");
  maintain_ytdlp(updater, manager, steps.run_after());
  EXPECT_EQ(steps.run_next(), 0ms);
  EXPECT_EQ(updater->base_version(), "2025.01.01");
  EXPECT_EQ(get_ytdlp_override(), std::nullopt) << "no updated copy: the shipped one runs";

  EXPECT_EQ(steps.run_next(), 60s);
  EXPECT_EQ(last_check(), start_ms + 60'000u) << "no update.json: the first pass checks";

  EXPECT_EQ(steps.run_next(), 6h);
  EXPECT_EQ(last_check(), start_ms + 60'000u) << "six hours are not enough";

  // The next pass runs six hours from now, so the stored time is set back from that moment and not
  // from the present one.
  const std::int64_t third = clock.now_unix_ms() + 6 * hour_ms;
  set_last_check(third - 20 * hour_ms + 60'000);
  EXPECT_EQ(steps.run_next(), 6h);
  EXPECT_EQ(last_check(), third - 20 * hour_ms + 60'000u) << "19 h 59 min are not enough";

  const std::int64_t fourth = clock.now_unix_ms() + 6 * hour_ms;
  set_last_check(fourth - 20 * hour_ms);
  EXPECT_EQ(steps.run_next(), 6h);
  EXPECT_EQ(last_check(), static_cast<std::uint64_t>(fourth)) << "20 hours are";

  // A last check at 0 is long overdue, so the setting alone holds the check back here.
  set_auto_update(false);
  set_last_check(0);
  EXPECT_EQ(steps.run_next(), 6h);
  EXPECT_EQ(last_check(), 0u) << "auto-update off: no check";

  set_auto_update(true);
  EXPECT_EQ(steps.run_next(), 6h);
  EXPECT_EQ(last_check(), static_cast<std::uint64_t>(clock.now_unix_ms()))
      << "turned on again: the next pass checks";
}

}  // namespace
}  // namespace velmora
