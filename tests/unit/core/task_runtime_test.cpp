/*
 * Checks a runtime that runs posted work on a loop away from the caller's thread, delays or
 * repeats tasks, and runs blocking tasks that can be counted and waited for. The guard given at
 * construction runs the tasks and keeps their exceptions from spreading. Results mostly come back
 * through promises awaited for at most five seconds, so a lost task fails a test and does not hang
 * it. Use counts of shared pointers show when the runtime has let go of a task.
 */
#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Counts the tasks that threw; the program's own guard records them as crashes.
struct CountingGuard {
  // Copies of the guard share this counter, so a test can read from its own guard what the
  // runtime's copy has counted.
  std::shared_ptr<std::atomic<int>> failures = std::make_shared<std::atomic<int>>(0);
  // Returns whether the task ran to its end; an exception becomes a count and false.
  bool operator()(const std::function<void()>& task) const {
    try {
      task();
      return true;
    } catch (...) {
      ++*failures;
      return false;
    }
  }
};

TEST(TaskRuntime, PostedWorkRunsOnTheLoop) {
  TaskRuntime runtime{CountingGuard{}};
  std::promise<std::thread::id> ran;
  runtime.post([&] { ran.set_value(std::this_thread::get_id()); });
  // A promise keeps a value that was set earlier, so the future may be taken after the task has
  // run.
  auto id = ran.get_future();
  ASSERT_EQ(id.wait_for(5s), std::future_status::ready);
  EXPECT_NE(id.get(), std::this_thread::get_id());
}

TEST(TaskRuntime, APeriodicTaskRunsAtOnceThenAfterEachPeriodUntilItSaysStop) {
  TaskRuntime runtime{CountingGuard{}};
  std::atomic<int> passes = 0;
  std::promise<void> last;
  const auto start = std::chrono::steady_clock::now();
  runtime.run_periodically(20ms, [&] {
    if (++passes < 4) return true;
    last.set_value();
    return false;
  });
  ASSERT_EQ(last.get_future().wait_for(5s), std::future_status::ready);
  // Four passes have three gaps between them, and the first pass comes at once: 3 x 20 ms = 60 ms
  // at least.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  // Three more periods go by to show that returning false ended the repetition.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(passes, 4);
}

TEST(TaskRuntime, ADelayedTaskRunsOnceAfterItsDelayOrNeverWhenTheRuntimeStopsFirst) {
  auto owned = std::make_shared<int>(0);
  {
    TaskRuntime runtime{CountingGuard{}};
    std::promise<std::chrono::steady_clock::time_point> ran;
    const auto start = std::chrono::steady_clock::now();
    runtime.run_after(30ms, [&] { ran.set_value(std::chrono::steady_clock::now()); });
    // Cannot come due during the test. Its copy of owned shows whether stopping the runtime
    // destroys the waiting task without running it.
    runtime.run_after(1h, [owned] { ++*owned; });
    auto at = ran.get_future();
    ASSERT_EQ(at.wait_for(5s), std::future_status::ready);
    EXPECT_GE(at.get() - start, 30ms);
  }
  EXPECT_EQ(*owned, 0);
  EXPECT_EQ(owned.use_count(), 1) << "the dropped task let go of what it held";
}

TEST(TaskRuntime, WaitingForBlockingTasksCoversTasksTheyStartAndTheirCaptures) {
  TaskRuntime runtime{CountingGuard{}, 1};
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
  // release is still false, so the task cannot end and this wait has to run out.
  EXPECT_FALSE(runtime.wait_blocking_idle(20ms));
  EXPECT_EQ(runtime.blocking_count(), 1u);

  release = true;
  EXPECT_TRUE(runtime.wait_blocking_idle(5s));
  // The outer task starts the inner one before it ends, so the runtime is not idle in between and
  // the wait covers both.
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(runtime.blocking_count(), 0u);
  // What the tasks captured is gone by the time they count as ended.
  EXPECT_EQ(captured.use_count(), 1);
}

TEST(TaskRuntime, TheLastOwnerMayLetGoFromInsideItsOwnTask) {
  auto runtime = std::make_shared<TaskRuntime>(CountingGuard{});
  std::promise<void> done;
  // The lambda is mutable so that it can reset its own copy of the owner.
  runtime->spawn_blocking([&done, owner = runtime]() mutable {
    // If the test has already let go, this destroys the runtime on one of its own blocking
    // threads, and a thread cannot join itself.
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
    TaskRuntime runtime{CountingGuard{}};
    // Runs once at once and would then wait an hour; destruction must drop it, not wait for it.
    runtime.run_periodically(1h, [owned] { return true; });
    runtime.spawn_blocking([&] {
      std::this_thread::sleep_for(30ms);
      finished = true;
    });
  }
  // Leaving the block had to wait for the 30 ms task, and finished is declared outside so that it
  // outlives the runtime.
  EXPECT_TRUE(finished);
  EXPECT_EQ(owned.use_count(), 1);
}

TEST(TaskRuntime, AThrowingTaskEndsAloneAndTheRuntimeGoesOn) {
  CountingGuard guard;
  TaskRuntime runtime{guard, 1};
  runtime.post([] { throw std::runtime_error("posted"); });
  std::atomic<int> passes = 0;
  std::promise<void> third_pass;
  runtime.run_periodically(1ms, [&] {
    if (++passes == 3) third_pass.set_value();
    // Passes 1 and 2 throw and are repeated all the same; pass 3 returns false and ends the task.
    if (passes <= 2)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return passes < 3;
  });
  runtime.spawn_blocking([] { throw std::bad_alloc(); });
  ASSERT_EQ(third_pass.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(runtime.wait_blocking_idle(5s));
  EXPECT_EQ(runtime.blocking_count(), 0u);

  // The loop and the blocking threads still take work.
  std::promise<void> posted;
  runtime.post([&] { posted.set_value(); });
  ASSERT_EQ(posted.get_future().wait_for(5s), std::future_status::ready);
  std::atomic<bool> blocked = false;
  runtime.spawn_blocking([&] { blocked = true; });
  EXPECT_TRUE(runtime.wait_blocking_idle(5s));
  EXPECT_TRUE(blocked);
  // One posted task, two periodic passes and one blocking task threw: 1 + 2 + 1 = 4.
  EXPECT_EQ(*guard.failures, 4);
}

TEST(TaskRuntime, AThreadThatCannotStartIsTheCallersErrorAndEndedThreadsAreStillJoined) {
  // Every third start fails as it does when the process is out of threads.
  auto starts = std::make_shared<std::atomic<int>>(0);
  // The third argument replaces the way threads are started, which lets the test make chosen
  // starts fail.
  TaskRuntime runtime{
      CountingGuard{}, 1, [starts](std::function<void()> body) {
        if (++*starts % 3 == 0)
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
      }};
  std::atomic<int> ran = 0;
  int refused = 0;
  for (int round = 0; round < 9; ++round) {
    // The tasks before have ended and their threads wait to be joined when the start fails.
    while (runtime.blocking_count() != 0)
      std::this_thread::sleep_for(1ms);
    try {
      runtime.spawn_blocking([&] { ++ran; });
    } catch (const std::system_error&) {
      ++refused;
      // A task whose thread did not start must not stay counted, or a wait for idle could not
      // succeed.
      EXPECT_EQ(runtime.blocking_count(), 0u);
    }
  }
  EXPECT_TRUE(runtime.wait_blocking_idle(5s));
  // With one start a round, nine starts in a row contain exactly three multiples of 3, so three
  // are refused and six tasks run.
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(ran, 6);
}

TEST(TaskRuntime, NeedsAGuard) {
  // An empty guard is refused at construction, before there is a task it would have to run.
  EXPECT_THROW(TaskRuntime(TaskGuard{}), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
