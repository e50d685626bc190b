/*
 * Checks pausing, resuming, cancelling and shutting down downloads, with a fake HTTP engine in
 * place of the real one. For a running job, a test adds entries, gets the queue going and waits
 * until the run blocks inside the engine; the run then ends when the test calls finish or asks for
 * a stop. State, log and stored record are read back afterwards. Jobs run on threads of their own,
 * so a check on one that has been running comes after a wait.
 */
#include "manager/job_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "manager/manager_parts.h"
#include "manager/queue_run.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

class JobActionsTest : public test::RunnerFixture {
 protected:
  // Returns once the run blocks in the fake engine. The download needs a free place under the
  // limit, or the wait gives up after ten seconds.
  void start(std::uint64_t id) {
    add_file(id);
    pump_queue(manager);
    ASSERT_TRUE(http->runs.wait_running(link_of(id)));
  }

  void set_state(std::uint64_t id, DownloadState state) {
    auto downloads = ManagerParts::downloads(*manager).lock();
    DownloadEntry& entry = downloads->at(id);
    entry.info.state = state;
    entry.logged_state = state;
  }
};

TEST_F(JobActionsTest, PausingAQueuedDownloadPausesItOnce) {
  add_file(1, "other");  // not running, so no pump starts it
  add_file(2, "other", DownloadState::done);
  pause_job(*manager, 1);
  pause_job(*manager, 1);
  pause_job(*manager, 2);
  pause_job(*manager, 99);
  EXPECT_EQ(info(1).state, DownloadState::paused);
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Paused"));
  EXPECT_EQ(stored(1)->state, DownloadState::paused);
  EXPECT_EQ(info(2).state, DownloadState::done);
  // Of the four calls only the first changes anything: by then 1 is paused already, 2 is done and
  // 99 was never added. Hence one update and one new log line.
  EXPECT_EQ(recorded_updates().size(), 1u);
}

TEST_F(JobActionsTest, ResumingAFailedDownloadClearsTheErrorKeepsTheWarningAndStartsIt) {
  add_file(1, "main", DownloadState::error);
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    downloads->at(1).info.error = "The server took too long to answer.";
    downloads->at(1).info.warning = "The file changed on the server, so the download started over.";
  }
  set_max_concurrent(1);
  start(2);  // takes the only place
  resume_job(manager, 1);
  EXPECT_EQ(info(1).state, DownloadState::queued);
  EXPECT_EQ(info(1).error, std::nullopt);
  EXPECT_EQ(info(1).warning, "The file changed on the server, so the download started over.");
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Waiting in the queue"));

  // Resuming a running download does nothing.
  resume_job(manager, 2);
  EXPECT_EQ(http->runs.starts(link_of(2)), 1);

  http->finish(link_of(2), FetchOutcome::success(), 1);
  // Nothing is pumped here: the end of 2 frees the only place, and that alone has to start 1.
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Waiting in the queue", "Downloading"));
}

TEST_F(JobActionsTest, AResumedDownloadUsesTheConnectionsSetSinceItStarted) {
  // Atomic because on_start writes it on the job's thread while the test reads it on its own.
  std::atomic<std::uint64_t> connections = 0;
  http->on_start = [&](FetchJob& job) { connections = job.connections; };
  ManagerParts::settings(*manager).lock()->connections = 4;
  add_file(1, "main", DownloadState::paused);
  resume_job(manager, 1);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  EXPECT_EQ(connections, 4u);
  pause_job(*manager, 1);
  ASSERT_TRUE(wait_state(1, DownloadState::paused));

  ManagerParts::settings(*manager).lock()->connections = 8;
  resume_job(manager, 1);
  // Waits for the second start. The fake calls on_start before it counts a start, so connections
  // already holds the new value when this returns.
  ASSERT_TRUE(http->runs.wait_running(link_of(1), 2));
  EXPECT_EQ(connections, 8u);
}

TEST_F(JobActionsTest, CancellingADownloadThatIsNotRunningDeletesItsPartFile) {
  for (DownloadState state : {DownloadState::queued, DownloadState::paused, DownloadState::error}) {
    SCOPED_TRACE(download_state_name(state));
    // Adds 1 because queued is 0 as a number; it gets id 1, which is cancelled a second time after
    // the loop.
    const auto id = static_cast<std::uint64_t>(state) + 1;
    add_file(id, "other", state);
    {
      auto downloads = ManagerParts::downloads(*manager).lock();
      downloads->at(id).info.speed = 10.0;
      downloads->at(id).info.segments = std::vector<Segment>{{0, 9, 5}};
      // It ran before and made its part file.
      std::get<FileJob>(downloads->at(id).job).engine.owns_part_file = true;
    }
    fs::create_directories(dir_of(id));
    std::ofstream(dir_of(id) / ("file" + std::to_string(id) + ".zip.vlpart")) << "x";
    cancel_job(manager, id);
    EXPECT_EQ(info(id).state, DownloadState::cancelled);
    EXPECT_EQ(info(id).speed, std::nullopt);
    EXPECT_EQ(info(id).segments, std::nullopt);
    EXPECT_EQ(log_texts(id).back(), "Cancelled");
    // The part file may still be there when cancel_job returns, so its absence is checked only
    // after the manager's tasks have ended.
    ASSERT_TRUE(manager->wait_for_tasks(5s));
    EXPECT_FALSE(fs::exists(dir_of(id) / ("file" + std::to_string(id) + ".zip.vlpart")));
  }
  // Done and cancelled downloads are left alone.
  add_file(20, "other", DownloadState::done);
  cancel_job(manager, 20);
  cancel_job(manager, 1);
  EXPECT_EQ(info(20).state, DownloadState::done);
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Cancelled"));
}

// Stop requests that come after the engine returned but before the runner
// applied the outcome: the intent read under the lock decides a stopped job,
// and a finished one ends done whatever was asked.
TEST_F(JobActionsTest, TheIntentAtTheMomentTheOutcomeIsAppliedDecides) {
  // The hook runs on the job's thread after the fake has settled its outcome, so these requests
  // come too late for the engine and only the runner can still act on them.
  http->before_return = [&](const std::string& link) {
    if (link == link_of(1)) pause_job(*manager, 1);  // after a success
    if (link == link_of(2)) cancel_job(manager, 2);  // after a pause
    if (link == link_of(3)) pause_job(*manager, 3);  // after a requeue
  };
  start(1);
  http->finish(link_of(1), FetchOutcome::success(), 5);
  ASSERT_TRUE(wait_ended(1));
  EXPECT_EQ(info(1).state, DownloadState::done);

  start(2);
  // The pause makes the fetch return stopped; the hook then cancels, and the later request wins.
  pause_job(*manager, 2);
  ASSERT_TRUE(wait_ended(2));
  EXPECT_EQ(info(2).state, DownloadState::cancelled);

  start(3);
  stop_queue_jobs(*manager, "main");
  ASSERT_TRUE(wait_ended(3));
  EXPECT_EQ(info(3).state, DownloadState::paused);
}

TEST_F(JobActionsTest, ShuttingDownPausesRunningJobsAndStartsNothing) {
  set_max_concurrent(2);
  for (std::uint64_t id : {1, 2, 3})
    add_file(id);
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));

  EXPECT_TRUE(shut_down_jobs(*manager, 10s));
  EXPECT_EQ(info(1).state, DownloadState::paused);
  EXPECT_EQ(info(2).state, DownloadState::paused);
  // 3 had no place under the limit of 2. The places freed by the shutdown must not start it, so it
  // stays queued with no run.
  EXPECT_EQ(info(3).state, DownloadState::queued);
  EXPECT_EQ(http->runs.starts(link_of(3)), 0);
  for (const auto& [id, entry] : *ManagerParts::downloads(*manager).lock())
    EXPECT_EQ(entry.control, nullptr) << id;
  EXPECT_EQ(manager->runtime().blocking_count(), 0u);
}

TEST_F(JobActionsTest, StoppingAllJobsLeavesThePumpRunning) {
  set_max_concurrent(1);
  add_file(1);
  add_file(2);
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  // Stops 1, the only running job. Its place goes to 2 without another call to pump_queue, whereas
  // shut_down_jobs leaves a waiting download queued.
  stop_all_jobs(*manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));
  EXPECT_EQ(info(1).state, DownloadState::paused);
  stop_all_jobs(*manager);
  ASSERT_TRUE(wait_state(2, DownloadState::paused));
  stop_all_jobs(*manager);  // nothing runs: nothing happens
}

}  // namespace
}  // namespace velmora
