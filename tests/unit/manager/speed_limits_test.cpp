/*
 * Checks how the speed settings become byte rates on the manager's global and hourly limiters. The
 * time window is tested first, as a plain function of the minute of the day. The fixture tests
 * then write a Speed into the locked settings and call apply_speed_limits, again after each
 * change, before they read a limiter's rate or tokens. The last test leaves the fixture's clock
 * and measures real time.
 */
#include "manager/speed_limits.h"

#include <gtest/gtest.h>

#include <limits>

#include "manager/manager_parts.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(SpeedProfile, WindowsIncludeTheirStartAndRunOverMidnight) {
  const SpeedProfile night{1320, 360, 100};  // 22:00 to 06:00
  const SpeedProfile noon{600, 720, 100};
  const SpeedProfile empty{600, 600, 100};
  struct Case {
    const SpeedProfile& profile;
    int minute;
    bool in_force;
  };
  // The start minute is inside the window and the end minute outside: noon holds at 600 and 719
  // but not at 720. A start later than its end, as 1320 to 360, covers late evening and early
  // morning. Equal ends give an empty window, not a whole day.
  const Case cases[] = {
      {night, 1320, true}, {night, 1439, true},  {night, 0, true},    {night, 359, true},
      {night, 360, false}, {night, 1319, false}, {noon, 600, true},   {noon, 719, true},
      {noon, 720, false},  {noon, 599, false},   {empty, 600, false}, {empty, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speed_profile_in_force(c.profile, c.minute), c.in_force)
        << c.profile.from << "-" << c.profile.to << " at " << c.minute;
  }
}

class SpeedLimitsTest : public test::RunnerFixture {};

TEST_F(SpeedLimitsTest, TheLimitersFollowTheSettingsAndNeverWrapToUnlimited) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    Speed speed;
    int hour;
    std::uint64_t global, hourly;
  };
  // Rates are bytes per second: 50 KiB/s gives 51'200, and a cap of 1 MiB an hour gives 1'048'576
  // / 3600 = 291, rounded down. In the last row 2^54 * 1024 and 2^44 * 2^20 both reach 2^64, which
  // would wrap to 0, the value for no limit, so the product must stop at the maximum.
  const Case cases[] = {
      {{0, SpeedProfile{1320, 360, 100}, 0}, 22, 102'400, 0},
      {{0, SpeedProfile{1320, 360, 100}, 0}, 5, 102'400, 0},
      {{0, SpeedProfile{1320, 360, 100}, 0}, 6, 0, 0},
      {{50, SpeedProfile{1320, 360, 100}, 1}, 12, 51'200, 291},
      {{max, std::nullopt, max}, 12, max, max / 3600},
      {{std::uint64_t{1} << 54, std::nullopt, std::uint64_t{1} << 44}, 12, max, max / 3600},
  };
  for (const Case& c : cases) {
    ManagerParts::settings(*manager).lock()->speed = c.speed;
    clock.set_local_time({1, c.hour, 0});
    apply_speed_limits(*manager);
    EXPECT_EQ(manager->global_limiter()->rate(), c.global) << c.speed.limit_kbps << " " << c.hour;
    EXPECT_EQ(manager->hourly_limiter()->rate(), c.hourly) << c.speed.hourly_cap_mb;
  }
}

TEST_F(SpeedLimitsTest, OnlyAChangedRateRefillsABucket) {
  ManagerParts::settings(*manager).lock()->speed = Speed{100, std::nullopt, 1};
  apply_speed_limits(*manager);
  manager->global_limiter()->take_limiter_tokens(20'000);
  manager->hourly_limiter()->take_limiter_tokens(20'000);
  apply_speed_limits(*manager);
  // The bucket holds a quarter of a second, 102'400 / 4 = 25'600, so 5'600 tokens remain. A
  // repeated call with the same settings must not refill it, or transfers could outrun the limit.
  EXPECT_DOUBLE_EQ(manager->global_limiter()->tokens(), 25'600 - 20'000);
  EXPECT_DOUBLE_EQ(manager->hourly_limiter()->tokens(), 291.0 * 3600 - 20'000);

  // A raised cap grants a full hour's allowance at once.
  ManagerParts::settings(*manager).lock()->speed.hourly_cap_mb = 2;
  apply_speed_limits(*manager);
  EXPECT_DOUBLE_EQ(manager->hourly_limiter()->tokens(), 582.0 * 3600);
}

// On the real clock: a transfer that charges every chunk to its job's
// limiters and sleeps the waits keeps to the global limit.
TEST_F(SpeedLimitsTest, AChargedTransferKeepsToTheGlobalLimit) {
  ASSERT_TRUE(shut_down_jobs(*manager, 10s));
  manager = make_runner_manager(&system_clock());
  ManagerParts::settings(*manager).lock()->speed.limit_kbps = 1024;  // 1 MiB/s
  apply_speed_limits(*manager);
  add_file(1);
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));

  http->runs.with_context(link_of(1), [](const FetchContext& context) {
    constexpr std::uint64_t chunk = 16 * 1024;
    // Drain the full bucket (a quarter of a second's worth) first.
    ASSERT_TRUE(context.control->charge(256 * 1024));
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    // At 1 MiB/s a 16 KiB chunk costs about 15.6 ms, so some 32 chunks fit in here.
    while (std::chrono::steady_clock::now() - start < 500ms) {
      ASSERT_TRUE(context.control->charge(chunk));
      sent += chunk;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Never faster than the limit; a loaded machine may leave the loop slower than it.
    const double rate = static_cast<double>(sent) / seconds;
    EXPECT_LT(rate, 1.1 * 1024 * 1024);
    EXPECT_GT(rate, 0.5 * 1024 * 1024);
  });
}

}  // namespace
}  // namespace velmora
