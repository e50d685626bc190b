#pragma once
// A periodic task's steps, held until the test runs them: each one moves the manual clock by its
// delay first, as the runtime's timer would have waited.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <utility>

#include "app/run_after.h"
#include "core/clock.h"

namespace velmora::test {

class HeldSteps {
 public:
  explicit HeldSteps(ManualClock& clock) : clock_(clock) {}

  RunAfter run_after() {
    return [this](std::chrono::milliseconds delay, std::function<void()> step) {
      held_.emplace_back(delay, std::move(step));
    };
  }
  // Runs the one held step; its delay.
  std::chrono::milliseconds run_next() {
    EXPECT_EQ(held_.size(), 1u) << "the task keeps exactly one step pending";
    auto [delay, step] = std::move(held_.front());
    held_.pop_front();
    clock_.advance(delay);
    step();
    return delay;
  }
  std::size_t pending() const { return held_.size(); }

 private:
  ManualClock& clock_;
  std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> held_;
};

}  // namespace velmora::test
