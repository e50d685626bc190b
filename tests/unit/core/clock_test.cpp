/*
 * Checks a clock that tests move by hand and the clock that reads the real time. The manual one
 * keeps wall time and monotonic time side by side and derives local time from the wall time unless
 * one is set. The real one is compared with the C library's readings taken just before and after,
 * and its local time must follow a change of TZ while the process runs.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using std::chrono::milliseconds;

TEST(ManualClock, AdvanceMovesBothClocksAndSetMovesOnlyWallTime) {
  ManualClock clock(1'000);
  const auto start = clock.now_monotonic();

  clock.advance(milliseconds(2'500));
  EXPECT_EQ(clock.now_unix_ms(), 3'500);
  EXPECT_EQ(clock.now_monotonic() - start, milliseconds(2'500));

  // Wall time may be set back, even before the epoch, but monotonic time must not notice.
  clock.set_unix_ms(-5'000);
  EXPECT_EQ(clock.now_unix_ms(), -5'000);
  EXPECT_EQ(clock.now_monotonic() - start, milliseconds(2'500));

  // A refused step changes nothing: it throws before the clock has moved.
  EXPECT_THROW(clock.advance(milliseconds(-1)), std::invalid_argument);
  EXPECT_EQ(clock.now_monotonic() - start, milliseconds(2'500));
}

TEST(ManualClock, LocalTimeIsWallTimeAsUtcUnlessSet) {
  struct Case {
    std::int64_t unix_ms;
    LocalTime expected;
  };
  const Case cases[] = {
      {0, {4, 0, 0}},                     // 1970-01-01, a Thursday
      {1'710'085'320'000, {0, 15, 42}},   // 2024-03-10 15:42:00, a Sunday
      {1'710'085'379'999, {0, 15, 42}},   // the last millisecond of that minute
      {-1, {3, 23, 59}},                  // the millisecond before the epoch
      {-86'400'000 * 1000LL, {5, 0, 0}},  // 1967-04-07, a Friday
  };
  // Rounding must go down, not towards zero: -1 ms belongs to Wednesday 23:59, while cutting
  // towards zero would give Thursday 00:00. The last row lies 1000 days back; 1000 mod 7 is 6, and
  // six weekdays before Thursday is Friday.
  ManualClock clock;
  for (const Case& c : cases) {
    clock.set_unix_ms(c.unix_ms);
    EXPECT_EQ(clock.local_time(), c.expected) << c.unix_ms;
  }

  // A local time that was set is frozen: three more minutes would pass midnight, yet it stays at
  // 23:59 until it is cleared.
  clock.set_local_time({6, 23, 59});
  clock.advance(milliseconds(3 * 60'000));
  EXPECT_EQ(clock.local_time(), (LocalTime{6, 23, 59}));

  clock.clear_local_time();
  clock.set_unix_ms(0);
  EXPECT_EQ(clock.local_time(), (LocalTime{4, 0, 0}));
}

TEST(ManualClock, ConcurrentAdvancesAreNotLost) {
  ManualClock clock;
  const auto start = clock.now_monotonic();
  {
    // The jthreads join when the vector goes out of scope, so the inner block must close before
    // the totals are read. Four threads with 1000 steps of 1 ms make 4000.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&clock] {
        for (int i = 0; i < 1'000; ++i) {
          clock.advance(milliseconds(1));
          (void)clock.local_time();
        }
      });
    }
  }
  EXPECT_EQ(clock.now_unix_ms(), 4'000);
  EXPECT_EQ(clock.now_monotonic() - start, milliseconds(4'000));
}

TEST(SystemClock, ReadsTheRealClocks) {
  Clock& clock = system_clock();
  // The same object each time, so callers may keep the reference.
  EXPECT_EQ(&clock, &system_clock());

  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t now = clock.now_unix_ms();
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  EXPECT_GE(now, before);
  // std::time cuts off to whole seconds, so a reading may lie up to 999 ms past "after": 7900
  // against 7000 is still below 8000.
  EXPECT_LT(now, after + 1000);

  auto previous = clock.now_monotonic();
  for (int i = 0; i < 1'000; ++i) {
    const auto current = clock.now_monotonic();
    ASSERT_GE(current, previous);
    previous = current;
  }

  const LocalTime local = clock.local_time();
  EXPECT_GE(local.weekday, 0);
  EXPECT_LE(local.weekday, 6);
  EXPECT_GE(local.hour, 0);
  EXPECT_LE(local.hour, 23);
  EXPECT_GE(local.minute, 0);
  EXPECT_LE(local.minute, 59);
}

// Sets TZ for the life of the fixture and puts the old value back afterwards.
class SystemClockTimeZone : public testing::Test {
 protected:
  // Copies the text, because the pointer from getenv may not outlive a later setenv.
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // An unset TZ and an empty one are different settings, so an unset one is removed again rather
    // than set to "".
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Makes the C library take up the restored zone, so later tests in this process don't run in
    // the last one set here.
    tzset();
  }
  // Works out the expected local time without using TZ: the time is shifted by the offset and then
  // read as UTC. For the first zone the shift is 5 * 3600 + 1800 = 19800 seconds.
  static LocalTime utc_plus(std::time_t seconds, std::time_t offset) {
    const std::time_t shifted = seconds + offset;
    std::tm tm{};
    gmtime_r(&shifted, &tm);
    return {tm.tm_wday, tm.tm_hour, tm.tm_min};
  }

  std::optional<std::string> saved_;
};

TEST_F(SystemClockTimeZone, LocalTimeFollowsTheZoneInEffect) {
  SystemClock clock;
  // Two zones far apart, one east and one west of UTC, set one after the other while running.
  const std::pair<const char*, std::time_t> zones[] = {{"<+0530>-5:30", 5 * 3600 + 1800},
                                                       {"<-10>10", -10 * 3600}};
  // POSIX writes the offset with the sign turned round, as what is added to local time to get UTC:
  // "<+0530>-5:30" lies east, and "<-10>10" lies ten hours west. One clock object serves both
  // zones, so it must not keep the first.
  for (const auto& [tz, offset] : zones) {
    SCOPED_TRACE(tz);
    ASSERT_EQ(setenv("TZ", tz, 1), 0);
    const std::time_t before = std::time(nullptr);
    const LocalTime local = clock.local_time();
    const std::time_t after = std::time(nullptr);
    // A minute may turn over between the readings.
    const bool matches = local == utc_plus(before, offset) || local == utc_plus(after, offset);
    EXPECT_TRUE(matches) << local.weekday << " " << local.hour << ":" << local.minute;
  }
}

}  // namespace
}  // namespace velmora
