#include "manager/queue_schedule.h"

#include <gtest/gtest.h>

#include "manager/manager_parts.h"
#include "manager/queue_run.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(ScheduledAction, ActsOnTheExactMinuteOfItsDays) {
  using A = ScheduleAction;
  const std::vector<std::uint8_t> weekdays = {1, 2, 3, 4, 5};
  struct Case {
    Schedule schedule;
    int weekday, minute;
    ScheduleAction want;
  };
  const Case cases[] = {
      {{540, std::nullopt, weekdays}, 1, 540, A::start},
      {{540, std::nullopt, weekdays}, 5, 540, A::start},
      {{540, std::nullopt, weekdays}, 0, 540, A::none},  // Sunday
      {{540, std::nullopt, {}}, 0, 540, A::start},       // no days: every day
      {{540, std::nullopt, {}}, 1, 541, A::none},
      {{std::nullopt, 1020, {}}, 3, 1020, A::stop},
      {{std::nullopt, 1020, {6}}, 3, 1020, A::none},
      {{600, 600, {}}, 3, 600, A::start},  // start wins over stop
      {{}, 3, 600, A::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scheduled_action(c.schedule, c.weekday, c.minute), c.want)
        << c.weekday << " " << c.minute;
  }
}

class QueueScheduleTest : public test::RunnerFixture {
 protected:
  void SetUp() override {
    RunnerFixture::SetUp();
    ManagerParts::settings(*manager).lock()->queues.push_back(
        Queue{"night", "Night", Schedule{540, 1020, {}}, WhenDoneAction::nothing});
    set_max_concurrent(2);
    for (std::uint64_t id : {1, 2, 3})
      add_file(id, "night");
  }

  void at(int weekday, int hour, int minute) { clock.set_local_time({weekday, hour, minute}); }
  bool night_runs() { return ManagerParts::running_queues(*manager).lock()->contains("night"); }
};

TEST_F(QueueScheduleTest, PassesStartAndStopQueuesOnceOnTheirMinute) {
  QueueSchedule schedule;
  at(1, 8, 59);
  schedule.run_queue_schedule(manager);
  EXPECT_FALSE(night_runs());

  at(1, 9, 0);
  schedule.run_queue_schedule(manager);
  EXPECT_TRUE(night_runs());
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));

  // A second pass in the same minute does nothing, even after the user
  // stopped the queue.
  stop_queue_jobs(*manager, "night");
  ASSERT_TRUE(wait_state(1, DownloadState::queued));
  ASSERT_TRUE(wait_state(2, DownloadState::queued));
  schedule.run_queue_schedule(manager);
  EXPECT_FALSE(night_runs());

  at(1, 9, 1);
  schedule.run_queue_schedule(manager);
  EXPECT_FALSE(night_runs());
  start_queue_jobs(manager, "night");
  ASSERT_TRUE(http->runs.wait_running(link_of(1), 2));
  ASSERT_TRUE(http->runs.wait_running(link_of(2), 2));

  // The stop minute: both running downloads go back to the queue, the third
  // one keeps waiting.
  at(1, 17, 0);
  schedule.run_queue_schedule(manager);
  EXPECT_FALSE(night_runs());
  ASSERT_TRUE(wait_ended(1));
  ASSERT_TRUE(wait_ended(2));
  for (std::uint64_t id : {1, 2, 3})
    EXPECT_EQ(info(id).state, DownloadState::queued) << id;
  EXPECT_EQ(http->runs.starts(link_of(3)), 0);
}

TEST_F(QueueScheduleTest, APassSetsTheSpeedLimitsOfItsMinute) {
  ManagerParts::settings(*manager).lock()->speed.profile = SpeedProfile{1320, 360, 100};
  QueueSchedule schedule;
  at(3, 22, 0);
  schedule.run_queue_schedule(manager);
  EXPECT_EQ(manager->global_limiter()->rate(), 102'400u);
  at(3, 6, 0);
  schedule.run_queue_schedule(manager);
  EXPECT_EQ(manager->global_limiter()->rate(), 0u);
}

TEST_F(QueueScheduleTest, TheTaskPassesAtOnceAndThenPeriodicallyWithoutKeepingTheManager) {
  at(2, 9, 0);
  spawn_schedule_task(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  at(2, 17, 0);
  ASSERT_TRUE(wait_state(1, DownloadState::queued));
  EXPECT_FALSE(night_runs());

  const std::weak_ptr<Manager> weak = manager;
  ASSERT_TRUE(shut_down_jobs(*manager, 10s));
  manager.reset();
  EXPECT_TRUE(wait_for([&] { return weak.expired(); }));
}

TEST_F(QueueScheduleTest, StartingAnUnknownQueueDoesNothingAndStoppingItIsHarmless) {
  start_queue_jobs(manager, "nope");
  EXPECT_FALSE(ManagerParts::running_queues(*manager).lock()->contains("nope"));
  stop_queue_jobs(*manager, "nope");
  EXPECT_TRUE(ManagerParts::running_queues(*manager).lock()->contains("main"));
}

}  // namespace
}  // namespace velmora
