#include "manager/queue_pump.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/queue_run.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

class QueuePumpTest : public test::RunnerFixture {
 protected:
  std::vector<std::uint64_t> running_ids() const {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, entry] : *ManagerParts::downloads(*manager).lock()) {
      if (entry.control) ids.push_back(id);
    }
    std::ranges::sort(ids);
    return ids;
  }

  // Records each call of the queue-finished hook; the hook reads the list,
  // which aborts if a Manager lock were still held.
  void record_finished_queues() {
    manager->set_queue_finished_hook([this](const Queue& queue) {
      manager->collect_downloads();
      std::lock_guard lock(hook_mutex);
      finished.push_back(queue);
    });
  }
  std::vector<Queue> finished_queues() {
    std::lock_guard lock(hook_mutex);
    return finished;
  }

  void add_queue(const Queue& queue) {
    ManagerParts::settings(*manager).lock()->queues.push_back(queue);
  }

  std::mutex hook_mutex;
  std::vector<Queue> finished;
};

TEST_F(QueuePumpTest, StartsTheLowestQueuePositionsThenIdsUpToTheLimit) {
  set_max_concurrent(3);
  add_queue(Queue{"night", "Night", {}, WhenDoneAction::nothing});
  add_file(1, "main", DownloadState::queued, 5);
  add_file(2, "main", DownloadState::queued, -1);
  add_file(7, "main", DownloadState::queued, 0);
  add_file(4, "main", DownloadState::queued, 0);
  add_file(3, "main", DownloadState::queued, 1);
  add_file(9, "night", DownloadState::queued, -50);  // its queue does not run
  add_file(8, "main", DownloadState::paused, -60);
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    downloads->at(4).info.warning = "old warning";
    downloads->at(4).info.error = "old error";
  }

  pump_queue(manager);
  EXPECT_THAT(running_ids(), ElementsAre(2, 4, 7));
  for (std::uint64_t id : {2, 4, 7}) {
    ASSERT_TRUE(http->runs.wait_running(link_of(id)));
    EXPECT_EQ(info(id).state, DownloadState::downloading);
    EXPECT_EQ(log_texts(id).back(), "Downloading");
    EXPECT_EQ(entry(id).stop_intent, StopIntent::none);
  }
  EXPECT_EQ(info(4).warning, std::nullopt);
  EXPECT_EQ(info(4).error, std::nullopt);
  EXPECT_EQ(stored(4)->state, DownloadState::downloading);

  // All places are taken: a second pump starts nothing.
  pump_queue(manager);
  EXPECT_THAT(running_ids(), ElementsAre(2, 4, 7));

  // A run that ends frees its place for the next in line.
  http->finish(link_of(2), FetchOutcome::failure("The server answered 404 Not Found."));
  ASSERT_TRUE(http->runs.wait_running(link_of(3)));
  EXPECT_THAT(running_ids(), ElementsAre(3, 4, 7));
  EXPECT_EQ(info(9).state, DownloadState::queued);
  EXPECT_EQ(info(8).state, DownloadState::paused);
  EXPECT_EQ(http->runs.max_running(), 3);
}

TEST_F(QueuePumpTest, EveryByteIsChargedToTheGlobalHourlyAndOwnLimiters) {
  add_file(1);
  ManagerParts::downloads(*manager).lock()->at(1).limiter = make_download_limiter(100, clock);
  manager->global_limiter()->set_limit_rate(1'000'000);  // 250,000 bytes in the bucket
  manager->hourly_limiter()->set_limit_rate(1'000);      // 3,600,000 bytes
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  http->runs.with_context(
      link_of(1), [](const FetchContext& context) { EXPECT_TRUE(context.control->charge(1'000)); });
  EXPECT_DOUBLE_EQ(manager->global_limiter()->tokens(), 249'000);
  EXPECT_DOUBLE_EQ(manager->hourly_limiter()->tokens(), 3'599'000);
  EXPECT_DOUBLE_EQ(entry(1).limiter->tokens(), 25'600 - 1'000);
}

TEST_F(QueuePumpTest, LoweringTheLimitStopsNothingAndHoldsBackNewStarts) {
  set_max_concurrent(2);
  for (std::uint64_t id : {1, 2, 3})
    add_file(id);
  pump_queue(manager);
  EXPECT_THAT(running_ids(), ElementsAre(1, 2));

  set_max_concurrent(1);
  pump_queue(manager);
  EXPECT_THAT(running_ids(), ElementsAre(1, 2));
  http->finish(link_of(1), FetchOutcome::success(), 10);
  ASSERT_TRUE(wait_ended(1));
  EXPECT_THAT(running_ids(), ElementsAre(2));
  http->finish(link_of(2), FetchOutcome::success(), 10);
  ASSERT_TRUE(http->runs.wait_running(link_of(3)));
}

TEST_F(QueuePumpTest, AQueueThatRunsDryFiresTheHookOnceAndStopsUnlessItIsMain) {
  const Queue night{"night", "Night", Schedule{{60}, {}, {}}, WhenDoneAction::shut_down};
  add_queue(night);
  record_finished_queues();
  add_file(1, "night");
  add_file(2, "main");

  start_queue_jobs(manager, "night");
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));
  EXPECT_TRUE(ManagerParts::busy_queues(*manager).lock()->contains("night"));

  http->finish(link_of(1), FetchOutcome::success(), 10);
  ASSERT_TRUE(wait_for([&] { return finished_queues().size() == 1; }));
  EXPECT_EQ(finished_queues()[0], night);
  EXPECT_FALSE(ManagerParts::running_queues(*manager).lock()->contains("night"));

  http->finish(link_of(2), FetchOutcome::failure("The server took too long to answer."));
  ASSERT_TRUE(wait_for([&] { return finished_queues().size() == 2; }));
  EXPECT_EQ(finished_queues()[1].id, "main");
  EXPECT_TRUE(ManagerParts::running_queues(*manager).lock()->contains("main"));

  // Nothing is pending any more: later pumps fire nothing.
  pump_queue(manager);
  EXPECT_EQ(finished_queues().size(), 2u);
}

TEST_F(QueuePumpTest, PausedWorkCountsAsDryButAStoppedQueueNeverFires) {
  add_queue(Queue{"night", "Night", {}, WhenDoneAction::nothing});
  add_queue(Queue{"day", "Day", {}, WhenDoneAction::nothing});
  record_finished_queues();
  add_file(1, "night");
  add_file(2, "day");
  add_file(3, "day");  // waits: two places only
  set_max_concurrent(2);

  start_queue_jobs(manager, "night");
  start_queue_jobs(manager, "day");
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));

  // The stopped queue's running job comes back queued and waits.
  stop_queue_jobs(*manager, "day");
  ASSERT_TRUE(wait_state(2, DownloadState::queued));
  EXPECT_EQ(info(3).state, DownloadState::queued);
  EXPECT_EQ(http->runs.starts(link_of(2)), 1);

  // The other queue's only job is paused: that queue has run dry.
  pause_job(*manager, 1);
  ASSERT_TRUE(wait_for([&] { return finished_queues().size() == 1; }));
  EXPECT_EQ(finished_queues()[0].id, "night");
  EXPECT_EQ(info(1).state, DownloadState::paused);
  EXPECT_FALSE(ManagerParts::running_queues(*manager).lock()->contains("day"));
  EXPECT_FALSE(ManagerParts::busy_queues(*manager).lock()->contains("day"));
}

TEST_F(QueuePumpTest, StartingAQueueWithNothingToDoFiresNothing) {
  add_queue(Queue{"night", "Night", {}, WhenDoneAction::nothing});
  record_finished_queues();
  start_queue_jobs(manager, "night");
  pump_queue(manager);
  EXPECT_TRUE(finished_queues().empty());
  EXPECT_TRUE(ManagerParts::running_queues(*manager).lock()->contains("night"));
}

TEST_F(QueuePumpTest, CandidatesAreQueuedDownloadsOfRunningQueuesOnly) {
  add_file(1, "main", DownloadState::queued, 4);
  add_file(2, "other", DownloadState::queued, 3);
  add_file(3, "main", DownloadState::error, 2);
  const QueueSet running = {"main"};
  auto downloads = ManagerParts::downloads(*manager).lock();
  std::vector<std::pair<std::int64_t, std::uint64_t>> seen;
  for (auto candidate : select_queued_candidates(*downloads, running))
    seen.push_back(candidate);
  EXPECT_THAT(seen, UnorderedElementsAre(std::pair<std::int64_t, std::uint64_t>(4, 1)));
}

}  // namespace
}  // namespace velmora
