#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, PostedWorkRunsOnTheLoop) {
  TaskRuntime runtime;
  std::promise<std::thread::id> ran;
  runtime.post([&] { ran.set_value(std::this_thread::get_id()); });
  auto id = ran.get_future();
  ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(TaskRuntime, DelayedWorkRunsOnceAfterItsDelayOrNeverWhenTheRuntimeStops) {
  auto owned = std::make_shared<int>(0);
  std::atomic<bool> late_ran = false;
  {
    TaskRuntime runtime;
    std::promise<std::chrono::steady_clock::duration> ran;
    const auto start = std::chrono::steady_clock::now();
    runtime.post_after(30ms, [&] { ran.set_value(std::chrono::steady_clock::now() - start); });
    runtime.post_after(1h, [&late_ran, owned] { late_ran = true; });
    auto waited = ran.get_future();
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready);
    EXPECT_GE(waited.get(), 30ms);
  }
  EXPECT_FALSE(late_ran);
  EXPECT_EQ(owned.use_count(), 1) << "a dropped timer lets go of its task";
}

TEST(TaskRuntime, APeriodicTaskRunsAtOnceThenAfterEachPeriodUntilItSaysStop) {
  TaskRuntime runtime;
  std::atomic<int> passes = 0;
  std::promise<void> last;
  const auto start = std::chrono::steady_clock::now();
  runtime.run_periodically(20ms, [&] {
    if (++passes < 4) return true;
    last.set_value();
    return false;
  });
  ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(passes, 4);
}

TEST(TaskRuntime, WaitingForBlockingTasksCoversTasksTheyStartAndTheirCaptures) {
  TaskRuntime runtime(1);
  auto captured = std::make_shared<int>(0);
  std::atomic<bool> release = false;
  std::atomic<int> ended = 0;
  runtime.spawn_blocking([&, captured] {
    while (!release)
      std::this_thread::sleep_for(1ms);
    // A task may start another; the wait covers it too.
    runtime.spawn_blocking([&, captured] {
      std::this_thread::sleep_for(20ms);
      ++ended;
    });
    ++ended;
  });
  EXPECT_FALSE(runtime.wait_blocking_idle(20ms));
  EXPECT_EQ(runtime.blocking_count(), 1u);

  release = true;
  EXPECT_TRUE(runtime.wait_blocking_idle(5s));
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(runtime.blocking_count(), 0u);
  // What the tasks captured is gone by the time they count as ended.
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(TaskRuntime, TheLastOwnerMayLetGoFromInsideItsOwnTask) {
  auto runtime = std::make_shared<TaskRuntime>();
  std::promise<void> done;
  runtime->spawn_blocking([&done, owner = runtime]() mutable {
    owner.reset();
    done.set_value();
  });
  runtime.reset();
  ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
}

TEST(TaskRuntime, DestroyingItJoinsBlockingTasksAndDropsPeriodicOnes) {
  std::atomic<bool> finished = false;
  auto owned = std::make_shared<int>(0);
  {
    TaskRuntime runtime;
    runtime.run_periodically(1h, [owned] { return true; });
    runtime.spawn_blocking([&] {
      std::this_thread::sleep_for(30ms);
      finished = true;
    });
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(owned.use_count(), 1);
}

}  // namespace
}  // namespace velmora
