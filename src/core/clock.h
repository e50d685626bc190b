// Clock is the one source of time: wall time, monotonic time and local time, injected wherever a
// component waits, schedules or stamps. SystemClock reads the real clocks; ManualClock holds time
// still until a test moves it. Both are safe to use from any number of threads at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace velmora {

// A moment on the local wall clock; weekday 0 is Sunday through 6 for Saturday.
struct LocalTime {
  int weekday;
  int hour;
  int minute;

  bool operator==(const LocalTime&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time in milliseconds since the Unix epoch; may jump when the system time is set.
  virtual std::int64_t now_unix_ms() const = 0;
  // Never goes backwards; for timeouts and rates.
  virtual std::chrono::steady_clock::time_point now_monotonic() const = 0;
  // The current wall time in the local time zone.
  virtual LocalTime local_time() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override;
  std::chrono::steady_clock::time_point now_monotonic() const override;
  // Follows changes of the system's time zone while the program runs.
  LocalTime local_time() const override;
};

// The process-wide SystemClock.
Clock& system_clock();

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t unix_ms = 0);

  std::int64_t now_unix_ms() const override;
  // Starts at the real monotonic time of construction and then moves only through advance().
  std::chrono::steady_clock::time_point now_monotonic() const override;
  // The time set by set_local_time(), else the wall time read as UTC.
  LocalTime local_time() const override;

  // Moves wall time only, as setting the system time would.
  void set_unix_ms(std::int64_t unix_ms);
  // Moves wall and monotonic time together; a negative step throws std::invalid_argument.
  void advance(std::chrono::milliseconds step);
  void set_local_time(LocalTime local);
  void clear_local_time();

 private:
  mutable std::mutex mutex_;
  std::int64_t unix_ms_;
  std::chrono::steady_clock::time_point monotonic_;
  std::optional<LocalTime> local_time_;
};

}  // namespace velmora
