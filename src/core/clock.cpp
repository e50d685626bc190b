/*
 * Supplies wall, monotonic and local time, either from the system or from values that are moved by
 * hand. Both clocks share one UTC calculation, used when no local time can be had or none was set.
 * The manual clock guards its values with one mutex, so a step of wall and monotonic time is seen
 * by other threads as a whole in each value read.
 */
#include "core/clock.h"

#include <ctime>
#include <stdexcept>

namespace velmora {
namespace {

constexpr std::int64_t ms_per_minute = 60 * 1000;
constexpr std::int64_t ms_per_day = 24 * 60 * ms_per_minute;

// C++ division rounds toward zero; this rounds down, which times before 1970 need: -1 / 1000 is 0,
// but floor_div(-1, 1000) is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// For -60000 ms, days is -1, the minute of the day is 1439 and the weekday (-1 + 7 + 4) % 7 = 3:
// Wednesday, 23:59.
LocalTime utc_time(std::int64_t unix_ms) {
  const std::int64_t days = floor_div(unix_ms, ms_per_day);
  const std::int64_t minute_of_day = (unix_ms - days * ms_per_day) / ms_per_minute;
  // 1970-01-01 was a Thursday.
  const std::int64_t weekday = (days % 7 + 7 + 4) % 7;
  return {static_cast<int>(weekday), static_cast<int>(minute_of_day / 60),
          static_cast<int>(minute_of_day % 60)};
}

}  // namespace

std::int64_t SystemClock::now_unix_ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::time_point SystemClock::now_monotonic() const {
  return std::chrono::steady_clock::now();
}

LocalTime SystemClock::local_time() const {
  const std::int64_t unix_ms = now_unix_ms();
  const auto seconds = static_cast<std::time_t>(floor_div(unix_ms, 1000));
  // localtime_r reads the zone only once unless tzset() asks it to look again.
  tzset();
  std::tm local{};
  // A time the system can't convert is given in UTC rather than as an error.
  if (localtime_r(&seconds, &local) == nullptr) return utc_time(unix_ms);
  return {local.tm_wday, local.tm_hour, local.tm_min};
}

Clock& system_clock() {
  // Built on the first call; the language makes that safe when several threads call at once.
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock(std::int64_t unix_ms)
    : unix_ms_(unix_ms), monotonic_(std::chrono::steady_clock::now()) {}

std::int64_t ManualClock::now_unix_ms() const {
  std::lock_guard lock(mutex_);
  return unix_ms_;
}

std::chrono::steady_clock::time_point ManualClock::now_monotonic() const {
  std::lock_guard lock(mutex_);
  return monotonic_;
}

LocalTime ManualClock::local_time() const {
  std::lock_guard lock(mutex_);
  // A local time that was set stays put when the wall time moves, until it is cleared.
  return local_time_ ? *local_time_ : utc_time(unix_ms_);
}

void ManualClock::set_unix_ms(std::int64_t unix_ms) {
  std::lock_guard lock(mutex_);
  unix_ms_ = unix_ms;
}

void ManualClock::advance(std::chrono::milliseconds step) {
  // Refused before anything changes, so monotonic time can't be moved backwards.
  if (step.count() < 0) throw std::invalid_argument("ManualClock::advance: negative step");
  std::lock_guard lock(mutex_);
  unix_ms_ += step.count();
  monotonic_ += step;
}

void ManualClock::set_local_time(LocalTime local) {
  std::lock_guard lock(mutex_);
  local_time_ = local;
}

void ManualClock::clear_local_time() {
  std::lock_guard lock(mutex_);
  local_time_.reset();
}

}  // namespace velmora
