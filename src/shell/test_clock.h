#pragma once
// For the end-to-end tests of schedules: a clock whose local time the test bridge can set, so a
// queue's start and stop minutes come without waiting for them. Wall and monotonic time stay the
// system's. It exists only when the program starts with VELMORA_TEST_CLOCK=1 and the test bridge;
// the queue schedule then also looks at the clock every 200 ms instead of every 15 s. Any thread.

#include <mutex>
#include <optional>

#include "core/clock.h"

namespace velmora {

class TestClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override { return system_clock().now_unix_ms(); }
  std::chrono::steady_clock::time_point now_monotonic() const override {
    return system_clock().now_monotonic();
  }
  // The time set last, else the system's.
  LocalTime local_time() const override {
    std::lock_guard lock(mutex_);
    return local_ ? *local_ : system_clock().local_time();
  }
  void set_local_time(LocalTime local) {
    std::lock_guard lock(mutex_);
    local_ = local;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<LocalTime> local_;
};

}  // namespace velmora
