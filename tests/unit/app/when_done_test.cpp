/*
 * Drives the hook that runs when a queue finishes and checks the countdown and the action that
 * follows it. The hook announces the countdown to the page, shows the window and arms a timer;
 * when the timer ends, the power recorder or the close callback is called. Hooks made by the same
 * fixture share one pending object, through which a countdown can be replaced or cancelled. The
 * last test covers how the countdown's length is read from the environment.
 */
#include "app/when_done.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "core/guarded_task.h"
#include "core/log.h"
#include "manager/manager_parts.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "unit/commands/fake_command_host.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Records the power requests; answers each with `refusal` when set.
class RecordingPower : public PowerActions {
 public:
  std::expected<void, std::string> suspend() override { return record("Suspend"); }
  std::expected<void, std::string> power_off() override { return record("PowerOff"); }

  // The predicate is tested before waiting, so a request made earlier counts too. Returns false if
  // fewer than count requests have come within 10 s.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return calls_.size() >= count; });
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::optional<std::string> refusal;

 private:
  // The request is noted before the refusal is looked at, so a refused call appears in calls() as
  // well.
  std::expected<void, std::string> record(std::string method) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(method));
    changed_.notify_all();
    if (refusal) return std::unexpected(*refusal);
    return {};
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> calls_;
};

class WhenDoneTest : public test::ManagerFixture {
 protected:
  QueueFinishedHook hook(std::chrono::milliseconds countdown = 30ms) {
    return make_queue_finished_hook(
        WhenDoneServices{runtime, events, power, pending, manager, [this] { ++shown; },
                         [this] {
                           // The count changes before the wake-up, because a thread in
                           // closed.wait(0) goes back to sleep if it still reads 0.
                           ++closed;
                           closed.notify_all();
                         }},
        WhenDoneTimings{countdown});
  }

  static Queue queue(std::string name, WhenDoneAction action) {
    // Braced initialisers are evaluated from left to right, so the id is built from name before
    // name is moved away.
    return Queue{"q-" + name, std::move(name), {}, action};
  }

  // Waits for the timer of every countdown armed so far to have ended.
  void let_timers_run() {
    std::promise<void> drained;
    // 60 ms is longer than the 30 ms default of hook(), so on the single loop thread this timer
    // ends after those countdowns.
    runtime.run_after(60ms, [&] { drained.set_value(); });
    ASSERT_EQ(drained.get_future().wait_for(10s), std::future_status::ready);
  }

  std::shared_ptr<Manager> manager = make_manager();
  test::RecordingEvents events;
  RecordingPower power;
  std::shared_ptr<WhenDonePending> pending = std::make_shared<WhenDonePending>();
  std::atomic<int> shown = 0;
  std::atomic<int> closed = 0;
  // One loop thread, so timers end in the order they were armed; last, so that it goes first
  // and its threads never outlive what they use.
  std::shared_ptr<TaskRuntime> owned_runtime = make_guarded_runtime(1);
  TaskRuntime& runtime = *owned_runtime;
};

TEST_F(WhenDoneTest, AQueueWithNothingToDoLeavesEverythingAlone) {
  hook()(queue("Main", WhenDoneAction::nothing));
  let_timers_run();
  EXPECT_TRUE(events.events().empty());
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(pending->pending());
}

TEST_F(WhenDoneTest, TheCountdownIsAnnouncedWithTheQueuesNameAndThenSleeps) {
  // The shutdown is given 60 s so that it is still counting when the second queue finishes.
  hook(60s)(queue("Main queue", WhenDoneAction::shut_down));
  EXPECT_THAT(events.payloads("when-done"),
              ElementsAre(R"({"queue":"Main queue","action":"shutDown","seconds":60})"));
  EXPECT_EQ(shown, 1);

  hook()(queue("Night", WhenDoneAction::sleep));
  ASSERT_TRUE(power.wait_for(1));
  let_timers_run();
  EXPECT_THAT(power.calls(), ElementsAre("Suspend")) << "the later countdown replaced the first";
  // Had the first countdown stayed armed beside the second, something would still be pending here.
  EXPECT_FALSE(pending->pending());
}

TEST_F(WhenDoneTest, ACancelledCountdownDoesNothingAndTheNextOneStandsOnItsOwn) {
  insert(*manager, make_info(1, DownloadState::downloading), Job{});
  auto control = std::make_shared<JobControl>();
  // Keeps a handle on the job's control, so that the test can see whether the job was told to
  // stop.
  ManagerParts::downloads(*manager).lock()->at(1).control = control;

  hook()(queue("Night", WhenDoneAction::close_app));
  pending->clear();  // what cancel_when_done does
  hook()(queue("Main", WhenDoneAction::shut_down));
  ASSERT_TRUE(power.wait_for(1));
  // Gives the cancelled countdown time to have fired too, so that closed == 0 means something.
  let_timers_run();
  EXPECT_EQ(closed, 0);
  EXPECT_THAT(power.calls(), ElementsAre("PowerOff"));
  EXPECT_TRUE(control->cancelled()) << "every job stops before the power goes";
  EXPECT_FALSE(manager->closing()) << "the program keeps working should the power stay on";
}

TEST_F(WhenDoneTest, ClosingTheAppAsksForTheExit) {
  hook()(queue("Main", WhenDoneAction::close_app));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // wait(0) returns at once when the count has already changed, so a close that came before the
  // wait isn't missed.
  while (closed == 0 && std::chrono::steady_clock::now() < deadline)
    closed.wait(0);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(power.calls().empty());
}

TEST_F(WhenDoneTest, APowerActionLogindRefusesIsLoggedAndChangesNothing) {
  const test::LogCapture log;
  power.refusal = "Interactive authentication required.";
  hook()(queue("Main", WhenDoneAction::sleep));
  ASSERT_TRUE(power.wait_for(1));
  let_timers_run();
  // The recorder wakes the test before the refusal has been returned to its caller, so the log may
  // be read only after the blocking work has ended.
  runtime.wait_blocking_idle(10s);
  EXPECT_THAT(log.texts(), ElementsAre("The computer couldn't be put to sleep: Interactive "
                                       "authentication required."));
  EXPECT_FALSE(manager->closing());
  EXPECT_FALSE(pending->pending());
}

TEST(WhenDoneTimingsTest, OnlyAWholePositiveNumberOfSecondsWithTheTestBridgeShortensTheCountdown) {
  struct Case {
    std::optional<std::string> bridge;
    std::optional<std::string> seconds;
    std::chrono::milliseconds countdown;
  };
  // 60 s is the normal countdown. Only "2" together with the bridge changes it; zero, negative,
  // fractional and non-numeric values are ignored, and so is "2" without the bridge.
  const Case cases[] = {{"bridge.json", std::nullopt, 60s},
                        {"bridge.json", "2", 2s},
                        {"bridge.json", "0", 60s},
                        {"bridge.json", "-1", 60s},
                        {"bridge.json", "1.5", 60s},
                        {"bridge.json", "x", 60s},
                        {std::nullopt, "2", 60s}};
  for (const Case& c : cases) {
    // Made anew for each case, so that one case's variables don't reach the next.
    test::ScopedEnv env;
    env.set("VELMORA_TEST_BRIDGE", c.bridge).set("VELMORA_TEST_WHEN_DONE_SECONDS", c.seconds);
    EXPECT_EQ(when_done_timings(read_test_knobs()).countdown, c.countdown)
        << c.bridge.value_or("no bridge") << " " << c.seconds.value_or("unset");
  }
}

}  // namespace
}  // namespace velmora
