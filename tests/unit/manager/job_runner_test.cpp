#include "manager/job_runner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/guarded_task.h"
#include "core/log.h"
#include "manager/commit.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/progress_report.h"
#include "manager/queue_run.h"
#include "manager/stopped_download_cleanup.h"
#include "runner_fixture.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class JobRunnerTest : public test::RunnerFixture {
 protected:
  void SetUp() override {
    RunnerFixture::SetUp();
    program_log.emplace();
  }
  void TearDown() override {
    RunnerFixture::TearDown();
    program_log.reset();
  }

  std::vector<test::LoggedLine> logged() { return program_log->lines(); }

  fs::path part_of(std::uint64_t id) const {
    return dir_of(id) / ("file" + std::to_string(id) + ".zip.vlpart");
  }
  void write_part(std::uint64_t id) {
    fs::create_directories(dir_of(id));
    std::ofstream(part_of(id)) << "partial";
  }

  // Adds a file download, starts it and waits until its run blocks.
  void start_file(std::uint64_t id) {
    add_file(id);
    write_part(id);
    pump_queue(manager);
    ASSERT_TRUE(http->runs.wait_running(link_of(id)));
  }
  void start_media(std::uint64_t id) {
    add_media(id);
    pump_queue(manager);
    ASSERT_TRUE(media->runs.wait_running(link_of(id)));
  }

  const FetchJob& fetch_job(const DownloadEntry& entry) const {
    return std::get<FileJob>(entry.job).engine;
  }

  std::optional<test::LogCapture> program_log;
};

TEST_F(JobRunnerTest, AFinishedHttpDownloadIsMovedToItsFreeNameAndDone) {
  http->on_start = [](FetchJob& job) { job.segments = {{0, 1233, 1234}}; };
  http->placed_name = "file1 (1).zip";
  start_file(1);
  http->finish(link_of(1), FetchOutcome::success(), 1234);
  ASSERT_TRUE(wait_ended(1));

  const DownloadInfo done = info(1);
  EXPECT_EQ(done.state, DownloadState::done);
  EXPECT_EQ(done.progress, 1.0);
  EXPECT_EQ(done.total, 1234u);
  EXPECT_EQ(done.downloaded, 1234u);
  EXPECT_EQ(done.title, "file1 (1).zip");
  EXPECT_EQ(done.file, (dir_of(1) / "file1 (1).zip").string());
  EXPECT_EQ(done.speed, std::nullopt);
  EXPECT_EQ(done.connections, std::nullopt);
  EXPECT_TRUE(done.finished_at.has_value());
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Downloading", "Finished"));
  EXPECT_TRUE(fs::exists(dir_of(1) / "file1 (1).zip"));
  EXPECT_FALSE(fs::exists(part_of(1)));
  // The job keeps what the run left.
  EXPECT_EQ(fetch_job(entry(1)).segments, (std::vector<Segment>{{0, 1233, 1234}}));
  EXPECT_EQ(stored(1), done);
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(JobRunnerTest, FailuresEndInErrorWithOneProgramLogLine) {
  struct Case {
    std::uint64_t id;
    std::optional<std::string> place_error;
    FetchOutcome outcome;
    std::string error;
  };
  const Case cases[] = {
      {1, std::nullopt, FetchOutcome::failure("The server answered 404 Not Found."),
       "The server answered 404 Not Found."},
      {2, std::nullopt, FetchOutcome::failure(""), ""},
      {3, "Permission denied", FetchOutcome::success(),
       "Downloaded, but couldn't rename the file: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    http->place_error = c.place_error;
    start_file(c.id);
    const std::size_t before = logged().size();
    http->finish(link_of(c.id), c.outcome, 10);
    ASSERT_TRUE(wait_ended(c.id));
    EXPECT_EQ(info(c.id).state, DownloadState::error);
    EXPECT_EQ(info(c.id).error.value_or(""), c.error);
    const std::string shown = c.error.empty() ? "unknown error" : c.error;
    EXPECT_EQ(log_texts(c.id).back(), "Failed: " + shown);
    // The program log line follows once the lock is released.
    ASSERT_TRUE(manager->wait_for_tasks(5s));
    ASSERT_EQ(logged().size(), before + 1);
    EXPECT_EQ(logged().back().level, LogLevel::error);
    EXPECT_EQ(logged().back().text,
              "download #" + std::to_string(c.id) + " from example.com failed: " + shown);
  }
}

// An engine that throws (a thread it could not start, say) ends only its own download, in error;
// the program and the other downloads go on.
TEST_F(JobRunnerTest, AThrowingEngineEndsItsDownloadInErrorAndTheProgramGoesOn) {
  http->on_start = [](FetchJob& job) {
    if (job.url == link_of(1)) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "thread");
    }
  };
  media->on_start = [](MediaJob&) { throw std::bad_alloc(); };
  add_file(1);
  add_media(2);
  add_file(3);
  pump_queue(manager);
  ASSERT_TRUE(wait_state(1, DownloadState::error));
  ASSERT_TRUE(wait_state(2, DownloadState::error));
  for (std::uint64_t id : {1, 2}) {
    EXPECT_EQ(info(id).error, internal_error_sentence);
    EXPECT_EQ(log_texts(id).back(), "Failed: Velmora ran into an internal error. Try again.");
  }
  ASSERT_TRUE(http->runs.wait_running(link_of(3)));
  http->finish(link_of(3), FetchOutcome::success(), 7);
  EXPECT_TRUE(wait_state(3, DownloadState::done));
}

TEST_F(JobRunnerTest, TheLoggedHostIsTheThirdPartOfTheLinkWithoutALogin) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://example.com/a/b.zip", "example.com"},
      {"https://example.com", "example.com"},
      {"https://user:secret@example.com:8080/x", "example.com:8080"},
      {"example.com/file.zip", ""},
      {"not a link", ""},
      {"a//b/c", "b"},
      // A token in a query right after the host stays out of the log.
      {"https://example.com?sig=secret", "example.com"},
      {"https://example.com#token", "example.com"},
  };
  for (const auto& [url, host] : cases)
    EXPECT_EQ(link_log_host(url), host) << url;
}

TEST_F(JobRunnerTest, AStoppedHttpJobEndsAsItsStopIntentSays) {
  // What only the run's copy of the job carries.
  http->on_start = [](FetchJob& job) { job.ranges = true; };
  const TransferSnapshot progress{100, 10.0, {{0, 99, 50}}, 50, 1, false};
  struct Case {
    std::uint64_t id;
    std::function<void(std::uint64_t)> stop;
    DownloadState state;
  };
  const Case cases[] = {
      {1, [&](std::uint64_t id) { pause_job(*manager, id); }, DownloadState::paused},
      {2, [&](std::uint64_t) { stop_all_jobs(*manager); }, DownloadState::paused},
      {3, [&](std::uint64_t id) { cancel_job(manager, id); }, DownloadState::cancelled},
      // Last: the queue stays stopped.
      {4, [&](std::uint64_t) { stop_queue_jobs(*manager, "main"); }, DownloadState::queued},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    start_file(c.id);
    http->report(link_of(c.id), progress);
    c.stop(c.id);
    ASSERT_TRUE(wait_ended(c.id));
    const DownloadEntry stopped = entry(c.id);
    EXPECT_EQ(stopped.info.state, c.state);
    EXPECT_EQ(stopped.info.speed, std::nullopt);
    EXPECT_EQ(stopped.info.eta, std::nullopt);
    EXPECT_EQ(stopped.info.connections, std::nullopt);
    const bool cancelled = c.state == DownloadState::cancelled;
    // A cancelled download loses its part file and keeps the job it had.
    EXPECT_EQ(fs::exists(part_of(c.id)), !cancelled);
    EXPECT_EQ(fetch_job(stopped).ranges, !cancelled);
    EXPECT_EQ(stopped.info.segments, cancelled ? std::nullopt : std::optional(progress.segments));
  }
  // The requeued download waits: its queue no longer runs.
  pump_queue(manager);
  EXPECT_EQ(http->runs.starts(link_of(4)), 1);
  EXPECT_THAT(logged(), IsEmpty());
}

TEST_F(JobRunnerTest, AFinishedMediaDownloadTakesItsFileSizeAndWarning) {
  const std::vector<Cookie> cookies = {{"sid", "1", "example.com", "/", true, std::nullopt}};
  ManagerParts::download_cookies(*manager).lock()->emplace(1, cookies);
  fs::create_directories(dir_of(1));
  const fs::path file = dir_of(1) / "Talk (1080p).mp4";
  std::ofstream(file) << "12345";

  start_media(1);
  media->finish(link_of(1), MediaOutcome::completed(file, "The video has no sound."),
                {dir_of(1) / "Talk.f137.mp4"});
  ASSERT_TRUE(manager->wait_for_tasks(5s));

  const DownloadEntry done = entry(1);
  EXPECT_EQ(done.info.state, DownloadState::done);
  EXPECT_EQ(done.info.file, file.string());
  EXPECT_EQ(done.info.total, 5u);
  EXPECT_EQ(done.info.downloaded, 5u);
  EXPECT_EQ(done.info.warning, "The video has no sound.");
  EXPECT_EQ(log_texts(1).back(), "Finished (The video has no sound.)");
  EXPECT_THAT(std::get<MediaJob>(done.job).temp_files, ElementsAre(dir_of(1) / "Talk.f137.mp4"));
  EXPECT_FALSE(ManagerParts::download_cookies(*manager).lock()->contains(1));

  ASSERT_EQ(media->contexts().size(), 1u);
  EXPECT_EQ(media->contexts()[0].cache_dir, folder / "yt-dlp");
  EXPECT_EQ(media->contexts()[0].cookies, cookies);
  EXPECT_EQ(media->contexts()[0].id, 1u);
}

TEST_F(JobRunnerTest, AMediaJobGetsTheSmallerNonZeroLimit) {
  struct Case {
    std::uint64_t own_kbps, global_rate;
    std::optional<std::uint64_t> rate;
  };
  const Case cases[] = {
      {0, 0, std::nullopt},  {100, 0, 102'400},    {0, 51'200, 51'200},
      {100, 51'200, 51'200}, {10, 51'200, 10'240},
  };
  std::uint64_t id = 0;
  for (const Case& c : cases) {
    ++id;
    manager->global_limiter()->set_limit_rate(c.global_rate);
    add_media(id);
    ManagerParts::downloads(*manager).lock()->at(id).info.speed_limit_kbps = c.own_kbps;
    pump_queue(manager);
    ASSERT_TRUE(media->runs.wait_running(link_of(id)));
    EXPECT_EQ(media->contexts().back().rate, c.rate) << id;
    media->finish(link_of(id), MediaOutcome::failure("yt-dlp failed."));
    ASSERT_TRUE(manager->wait_for_tasks(5s));
  }
}

TEST_F(JobRunnerTest, ACancelledMediaJobLosesItsLeftoversAndAPausedOneKeepsItsCookies) {
  media->on_start = [&](MediaJob& job) { job.temp_files.push_back(job.dir / "Talk.f137.mp4"); };
  for (std::uint64_t id : {1, 2})
    ManagerParts::download_cookies(*manager).lock()->emplace(
        id, std::vector<Cookie>{{"a", "b", "", "/", false, {}}});

  start_media(1);
  cancel_job(manager, 1);
  ASSERT_TRUE(manager->wait_for_tasks(5s));
  EXPECT_EQ(info(1).state, DownloadState::cancelled);
  EXPECT_THAT(media->leftovers_removed(), ElementsAre(ElementsAre(dir_of(1) / "Talk.f137.mp4")));
  EXPECT_THAT(std::get<MediaJob>(entry(1).job).temp_files,
              ElementsAre(dir_of(1) / "Talk.f137.mp4"));
  EXPECT_FALSE(ManagerParts::download_cookies(*manager).lock()->contains(1));

  start_media(2);
  pause_job(*manager, 2);
  ASSERT_TRUE(manager->wait_for_tasks(5s));
  EXPECT_EQ(info(2).state, DownloadState::paused);
  EXPECT_EQ(media->leftovers_removed().size(), 1u);
  EXPECT_TRUE(ManagerParts::download_cookies(*manager).lock()->contains(2));
}

TEST_F(JobRunnerTest, AFinishedFileIsScannedWhenAskedAndAThreatBecomesTheWarning) {
  ManagerParts::settings(*manager).lock()->defender_scan = true;
  scan_outcome = ScanOutcome::threat;
  start_file(1);
  http->finish(link_of(1), FetchOutcome::success(), 7);
  ASSERT_TRUE(wait_for([&] { return log_texts(1).size() == 4; }));
  EXPECT_THAT(scanned_files(), ElementsAre(dir_of(1) / "file1.zip"));
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Downloading", "Finished",
                                        "Microsoft Defender found a threat in this file"));
  EXPECT_EQ(info(1).warning, threat_warning(ScannerKind::defender));
  EXPECT_EQ(info(1).state, DownloadState::done);
  ASSERT_TRUE(manager->wait_for_tasks(5s));
  EXPECT_EQ(stored(1), info(1));

  // A failed download is not scanned, nor is anything with the setting off.
  start_file(2);
  http->finish(link_of(2), FetchOutcome::failure("The server took too long to answer."));
  ASSERT_TRUE(wait_ended(2));
  ManagerParts::settings(*manager).lock()->defender_scan = false;
  start_file(3);
  http->finish(link_of(3), FetchOutcome::success(), 7);
  ASSERT_TRUE(wait_ended(3));
  ASSERT_TRUE(manager->wait_for_tasks(5s));
  EXPECT_EQ(scanned_files().size(), 1u);
}

TEST_F(JobRunnerTest, AScanThatThrowsCouldNotRun) {
  ManagerParts::settings(*manager).lock()->defender_scan = true;
  scan_throws = true;
  start_file(1);
  http->finish(link_of(1), FetchOutcome::success(), 7);
  ASSERT_TRUE(wait_for([&] { return log_texts(1).size() == 4; }));
  EXPECT_EQ(log_texts(1).back(), "ClamAV scan couldn't run");
  EXPECT_EQ(info(1).state, DownloadState::done);
}

TEST_F(JobRunnerTest, AScanOfADownloadRemovedMeanwhileChangesNothing) {
  ManagerParts::settings(*manager).lock()->defender_scan = true;
  hold_scans = true;
  start_file(1);
  http->finish(link_of(1), FetchOutcome::success(), 7);
  ASSERT_TRUE(wait_for([&] { return scanned_files().size() == 1; }));
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    downloads->erase(1);
  }
  const std::size_t announced = recorded_updates().size();
  release_scans();
  ASSERT_TRUE(manager->wait_for_tasks(5s));
  EXPECT_EQ(recorded_updates().size(), announced);
}

TEST_F(JobRunnerTest, HttpProgressUpdatesEveryTimeAndIsSavedOnlyWhenItsBytesAreOnDisk) {
  start_file(1);
  http->report(link_of(1), {1000, 100.0, {{0, 999, 250}}, 250, 2, false});
  DownloadEntry running = entry(1);
  EXPECT_EQ(running.info.progress, 0.25);
  EXPECT_EQ(running.info.eta, 7u);
  EXPECT_EQ(running.info.total, 1000u);
  EXPECT_EQ(running.info.connections, 2u);
  EXPECT_EQ(running.info.segments, (std::vector<Segment>{{0, 999, 250}}));
  EXPECT_EQ(running.info.warning, std::nullopt);
  // Not synced yet: what a resume trusts is untouched.
  EXPECT_THAT(fetch_job(running).segments, IsEmpty());
  EXPECT_EQ(fetch_job(running).total, std::nullopt);

  struct Step {
    std::uint64_t downloaded;
    bool on_disk;        // the engine synced the part file for this report
    std::uint64_t kept;  // what the job and the stored row count as done
  };
  // The engine syncs at most every 1.5 s; only those reports reach the job and the store.
  for (Step step :
       {Step{500, false, 0}, Step{600, true, 600}, Step{700, false, 600}, Step{800, true, 800}}) {
    SCOPED_TRACE(step.downloaded);
    http->report(
        link_of(1),
        {1000, std::nullopt, {{0, 999, step.downloaded}}, step.downloaded, 1, true, step.on_disk});
    EXPECT_EQ(info(1).downloaded, step.downloaded);
    const std::vector<Segment> kept =
        step.kept == 0 ? std::vector<Segment>{} : std::vector<Segment>{{0, 999, step.kept}};
    EXPECT_EQ(fetch_job(entry(1)).segments, kept);
    EXPECT_EQ(stored(1)->downloaded, step.kept);
  }
  // A report without a total keeps the known one; no speed: no eta.
  http->report(link_of(1), {std::nullopt, std::nullopt, {{0, 999, 900}}, 900, 1, false});
  EXPECT_EQ(info(1).total, 1000u);
  EXPECT_EQ(info(1).eta, std::nullopt);
  EXPECT_EQ(info(1).warning, restarted_warning);
  // One announcement per report, and no log line.
  EXPECT_EQ(recorded_updates().size(), 1u + 6u);
  EXPECT_THAT(log_texts(1), ElementsAre("Added", "Downloading"));
}

// Settings that move a queue, a part file's new name, a phase change: any of them saves the
// running download between two synced reports, and must store only what the disk holds.
TEST_F(JobRunnerTest, ASaveByAnotherPathBetweenOnDiskReportsStoresTheLastOnDiskSegments) {
  start_file(1);
  http->report(link_of(1), {1000, 10.0, {{0, 499, 200}, {500, 999, 200}}, 400, 2, false, true});
  http->report(link_of(1), {1000, 10.0, {{0, 499, 450}, {500, 999, 450}}, 900, 2, false, false});
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    commit_download(*manager, downloads->at(1));
  }
  const FetchJob saved = std::get<FileJob>(stored_job(1)).engine;
  EXPECT_EQ(saved.segments, (std::vector<Segment>{{0, 499, 200}, {500, 999, 200}}));
  EXPECT_EQ(saved.total, 1000u);
}

TEST_F(JobRunnerTest, ProgressFractionsAndTimesLeft) {
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(progress_fraction(5, std::nullopt), std::nullopt);
  EXPECT_EQ(progress_fraction(5, 0), std::nullopt);
  EXPECT_EQ(progress_fraction(150, 100), 1.0);
  EXPECT_EQ(seconds_left(150, 100, 10.0), 0u);
  EXPECT_EQ(seconds_left(0, 100, 0.0), std::nullopt);
  EXPECT_EQ(seconds_left(0, std::nullopt, 10.0), std::nullopt);
  EXPECT_EQ(seconds_left(0, max, 1e-9), max);
}

TEST_F(JobRunnerTest, MediaPhasesAreCommittedAndTransferReportsAreNotSaved) {
  start_media(1);
  media->report(link_of(1), MediaPhase::merging);
  EXPECT_EQ(info(1).state, DownloadState::merging);
  EXPECT_EQ(stored(1)->state, DownloadState::merging);
  EXPECT_EQ(log_texts(1).back(), "Merging video and audio");

  media->report(link_of(1), MediaTransfer{400, 50.0, 6, 100, 2, 2});
  const DownloadInfo now = info(1);
  EXPECT_EQ(now.state, DownloadState::downloading);
  EXPECT_EQ(now.progress, 0.25);
  EXPECT_EQ(now.part, 2u);
  EXPECT_EQ(now.parts, 2u);
  EXPECT_EQ(now.eta, 6u);
  EXPECT_EQ(stored(1)->state, DownloadState::merging);
  EXPECT_EQ(log_texts(1).back(), "Merging video and audio");

  media->finish(link_of(1), MediaOutcome::completed(std::nullopt, std::nullopt));
  ASSERT_TRUE(wait_ended(1));
  EXPECT_EQ(info(1).file, std::nullopt);
  // A report after the end is dropped.
  const std::size_t announced = recorded_updates().size();
  report_media_progress(*manager, 1, MediaPhase::finishing);
  EXPECT_EQ(info(1).state, DownloadState::done);
  EXPECT_EQ(recorded_updates().size(), announced);
}

TEST(RemoveFileRetrying, DeletesAFileAndGivesUpOnWhatStays) {
  test::TempFolder folder;
  JobTimings timings;
  timings.delete_retry_wait = 20ms;
  timings.delete_attempts = 4;
  std::ofstream(folder / "a.vlpart") << "x";
  remove_file_retrying(folder / "a.vlpart", timings);
  EXPECT_FALSE(fs::exists(folder / "a.vlpart"));

  // Nothing to delete: no wait at all.
  auto start = std::chrono::steady_clock::now();
  remove_file_retrying(folder / "missing", timings);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);

  // A folder with something in it can't be deleted as a file: three waits
  // between four attempts, then it stays.
  fs::create_directories(folder / "busy/inside");
  start = std::chrono::steady_clock::now();
  remove_file_retrying(folder / "busy", timings);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
  EXPECT_TRUE(fs::exists(folder / "busy/inside"));
}

}  // namespace
}  // namespace velmora
