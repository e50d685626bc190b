#include "engine/job_control.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "core/process.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(JobControl, ACancelBeforeTheWaitIsNotLost) {
  JobControl control;
  control.kill_job();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(control.wait_for_cancel(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_TRUE(control.cancelled());
}

TEST(JobControl, KillWakesEveryWaiter) {
  JobControl control;
  std::atomic<int> woken = 0;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (control.wait_for_cancel(30s)) ++woken;
    });
  }
  std::this_thread::sleep_for(20ms);
  control.kill_job();
  for (auto& t : waiters)
    t.join();
  EXPECT_EQ(woken, 4);
}

TEST(JobControl, AWaitThatIsNotCancelledRunsOut) {
  JobControl control;
  EXPECT_FALSE(control.wait_for_cancel(5ms));
}

TEST(JobControl, ChargingSleepsTheLongestWaitAndHearsTheCancel) {
  JobControl control;
  auto slow = std::make_shared<RateLimiter>(1000, 0, 0.25);
  control.set_limiters({std::make_shared<RateLimiter>(0, 0, 0.25), slow});
  // 50 bytes at 1000 B/s: about 50 ms.
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(control.charge(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 45ms);

  // A debt of 100 s is cut short by the cancel.
  std::thread killer([&] {
    std::this_thread::sleep_for(20ms);
    control.kill_job();
  });
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(control.charge(100'000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  killer.join();
}

TEST(JobControl, KillsTheRecordedChildAndOneRecordedAfterTheCancel) {
  Command sleeper;
  sleeper.program = "/bin/sleep";
  sleeper.args = {"300"};
  auto first = Process::start(sleeper);
  ASSERT_TRUE(first.has_value());
  JobControl control;
  control.set_job_child(first->pid());
  control.kill_job();
  auto first_status = first->wait(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(first_status.has_value());
  EXPECT_EQ(first_status->status.signal, SIGKILL);

  auto late = Process::start(sleeper);
  ASSERT_TRUE(late.has_value());
  control.set_job_child(late->pid());
  auto status = late->wait(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->status.signal, SIGKILL);
}

}  // namespace
}  // namespace velmora
