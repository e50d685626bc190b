// Random adds, pauses, resumes, cancels, moves and queue stops from several
// threads against engines that end their runs at random, checking the
// invariants of the pump and the runner throughout: a download holds a
// JobControl exactly while it is active, the pump never runs more than the
// limit, and every run ends in exactly one outcome. Bounded in operations, so
// it also runs under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>
#include <thread>

#include "core/log.h"
#include "manager/add_download.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/queue_moves.h"
#include "manager/queue_pump.h"
#include "manager/queue_run.h"
#include "manager_fixture.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The pump's limit, set in the settings below and then checked twice: by the watcher through the
// download states and by the engine through its own count of runs.
constexpr std::uint64_t max_concurrent = 3;
constexpr int worker_threads = 4;
constexpr int operations_per_thread = 250;

// Counts runs and ends each one after a short random time with a random
// outcome, unless it is cancelled first; reports progress on the way.
class RandomEngine {
 public:
  // Both fake engines call this, so its counters cover file and media runs together. Up to three
  // waits of less than 0.7 ms each keep a run near 2 ms at the longest. A cancel during a wait
  // ends the run at once as stopped; otherwise the result is drawn after the last report.
  template <class Report>
  int run(JobControl& control, const Report& report) {
    // The run's number is the seed, so run 7 draws the same waits and result whichever thread it
    // lands on.
    std::minstd_rand random(static_cast<std::uint32_t>(++runs_));
    const int now = ++running_;
    int seen = max_running_.load();
    // Raises the peak without a lock. When another thread changed it first, the failed exchange
    // loads the new value into seen, and the loop ends once the peak is at least now.
    while (now > seen && !max_running_.compare_exchange_weak(seen, now)) {
    }
    int outcome = 0;  // 0 success, 1 failure, 2 stopped
    for (int step = 0; step < 3; ++step) {
      if (control.wait_for_cancel(std::chrono::microseconds(random() % 700))) {
        outcome = 2;
        break;
      }
      report(step);
    }
    if (outcome != 2) outcome = static_cast<int>(random() % 2);
    // Counted down before the manager learns of the end, so a successor started in this run's
    // place can't push the peak over the limit.
    --running_;
    return outcome;
  }

  int runs() const { return runs_; }
  int max_running() const { return max_running_; }

 private:
  std::atomic<int> running_ = 0;
  std::atomic<int> max_running_ = 0;
  std::atomic<int> runs_ = 0;
};

class RandomHttpEngine final : public HttpEngine {
 public:
  explicit RandomHttpEngine(RandomEngine& engine) : engine_(engine) {}

  FetchOutcome fetch(FetchJob& job, const FetchContext& context) override {
    // One segment for bytes 0 to 99. The reports move it to 0, 30 and 60 bytes, so even a
    // successful run never reports the full 100.
    job.segments = {{0, 99, 0}};
    const int outcome = engine_.run(*context.control, [&](int step) {
      TransferSnapshot snapshot;
      snapshot.total = 100;
      snapshot.downloaded = static_cast<std::uint64_t>(step) * 30;
      snapshot.segments = {{0, 99, snapshot.downloaded}};
      context.report_progress(snapshot);
    });
    if (outcome == 0) return FetchOutcome::success();
    if (outcome == 1)
      return FetchOutcome::failure("The server answered 500 Internal Server Error.");
    return FetchOutcome::stopped();
  }

  // Gives the name back without looking at the disk. The workers number their files, f1.bin,
  // f2.bin and so on, so no two adds ask for the same one.
  std::expected<std::filesystem::path, std::string> pick_free_name(
      const FetchJob&, const std::filesystem::path& dir, const std::string& name) override {
    return dir / name;
  }

 private:
  // Not owned: the RandomEngine has to outlive the manager that runs this engine, which the order
  // of declarations in the test ensures.
  RandomEngine& engine_;
};

class RandomMediaEngine final : public MediaEngine {
 public:
  explicit RandomMediaEngine(RandomEngine& engine) : engine_(engine) {}

  MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context) override {
    const int outcome = engine_.run(*context.control, [&](int step) {
      // Steps 0 and 1 report a transfer and step 2 the merge, so a run passes through more than
      // one kind of progress while it stays active.
      if (step == 2) {
        context.report_progress(MediaPhase::merging);
      } else {
        context.report_progress(MediaTransfer{100, 10.0, 1, 50, 1, 1});
      }
    });
    // Set after every run, stopped ones included. This engine never creates the file, so whoever
    // cleans up has to cope with a name that isn't on disk.
    job.temp_files = {job.dir / "part.f1.mp4"};
    if (outcome == 0) return MediaOutcome::completed(std::nullopt, std::nullopt);
    if (outcome == 1) return MediaOutcome::failure("yt-dlp failed.");
    return MediaOutcome::stopped();
  }

  void remove_ytdl_leftovers(const MediaJob&) override {}

  // The workers put finished probe results into the manager themselves, so this needs no working
  // answer.
  std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest&,
                                                    JobControl&) override {
    return std::unexpected(std::string("no media"));
  }

 private:
  RandomEngine& engine_;
};

// Starts and ends of runs as the update callback sees them (it runs under
// `downloads`, so this needs no lock of its own).
struct RunLedger {
  // The state each download had at its latest update, by id. An id not found here counts as
  // inactive.
  std::map<std::uint64_t, DownloadState> last;
  int starts = 0;
  int ends = 0;

  // Counts changes between active and inactive, not updates. Inactive, active, active, inactive
  // gives one start and one end, however many progress reports came between.
  void record(const DownloadInfo& info) {
    const auto it = last.find(info.id);
    const bool was_active = it != last.end() && is_active(it->second);
    if (is_active(info.state) && !was_active) ++starts;
    if (!is_active(info.state) && was_active) ++ends;
    last[info.id] = info.state;
  }
};

// A media probe result with one video choice.
ProbeResult media_probe(const std::string& probe_id) {
  ProbeResult result;
  result.probe_id = probe_id;
  result.url = "https://video.example.com/" + probe_id;
  result.title = probe_id;
  ProbeOption option;
  option.id = "best";
  option.label = "Best";
  option.ext = "mp4";
  result.options = {option};
  return result;
}

class ManagerStressTest : public test::ManagerFixture {};

TEST_F(ManagerStressTest, RandomControlKeepsTheInvariants) {
  // Failed runs write program log lines; they are not what is checked here.
  const test::LogCapture quiet_log([](LogLevel, std::string_view) {});
  RandomEngine engine;
  RunLedger ledger;
  ManagerSetup setup = base_setup();
  // The callback and the engines hold references to ledger and engine, so both are declared before
  // the manager and are destroyed after it.
  setup.update_callback = [&](const DownloadInfo& info) { ledger.record(info); };
  setup.http_engine = std::make_shared<RandomHttpEngine>(engine);
  setup.media_engine = std::make_shared<RandomMediaEngine>(engine);
  setup.timings.delete_retry_wait = 1ms;
  std::shared_ptr<Manager> manager = Manager::create(std::move(setup));
  {
    // The braces release the settings lock before any other thread starts.
    auto settings = ManagerParts::settings(*manager).lock();
    settings->max_concurrent = max_concurrent;
    settings->queues.push_back(Queue{"side", "Side", {}, WhenDoneAction::nothing});
  }

  // Watches the map while the workers run.
  std::atomic<bool> done = false;
  std::atomic<int> control_mismatches = 0;
  std::atomic<int> over_limit = 0;
  std::thread watcher([&] {
    while (!done) {
      {
        // State and control are compared under one lock for the whole map, so a difference is a
        // real mismatch and not a change caught halfway. The pause comes after the lock is
        // released, to let the workers in.
        auto downloads = ManagerParts::downloads(*manager).lock();
        std::uint64_t active = 0;
        for (const auto& [id, entry] : *downloads) {
          const bool running = is_active(entry.info.state);
          active += running ? 1 : 0;
          if (running != (entry.control != nullptr)) ++control_mismatches;
        }
        if (active > max_concurrent) ++over_limit;
      }
      std::this_thread::sleep_for(100us);
    }
  });

  std::filesystem::create_directories(folder / "files");
  std::filesystem::create_directories(folder / "media");
  // The highest id added so far, which bounds the ids the operations pick.
  std::atomic<std::uint64_t> next_id = 0;
  std::atomic<std::uint64_t> probes = 0;
  std::atomic<int> failed_adds = 0;
  auto work = [&](std::uint32_t seed) {
    std::minstd_rand random(seed);
    // Picks an id from 1 to the highest added. Before the first add the max keeps the divisor at
    // 1, so the result is id 1, which may not exist yet; the operations must accept that.
    auto pick = [&] { return 1 + random() % std::max<std::uint64_t>(next_id.load(), 1); };
    for (int i = 0; i < operations_per_thread; ++i) {
      // Leaves the jobs time to run between the operations.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
      // Nine equally likely cases, two of which resume, so that paused and stopped downloads get
      // going again often enough.
      switch (random() % 9) {
        case 0: {
          const std::uint64_t n = ++probes;
          DownloadRequest request;
          request.probe_id = "s" + std::to_string(n);
          request.force = true;
          request.queue = random() % 3 == 0 ? "side" : "main";
          // Every fourth add is a media download, the others are plain files. Either way the probe
          // result is stored first, because add_from_probe finds it by probe_id.
          if (n % 4 == 0) {
            manager->store_probe(media_probe(request.probe_id));
            request.option_id = "best";
            request.dir = (folder / "media").string();
          } else {
            FileProbe file;
            file.fetch_url = "https://example.com/f" + std::to_string(n);
            file.file_name = "f" + std::to_string(n) + ".bin";
            manager->store_probe(plain_file_result(request.probe_id, file.fetch_url, file));
            request.option_id = "file";
            request.dir = (folder / "files").string();
          }
          auto added = add_from_probe(manager, request);
          if (!added) {
            ++failed_adds;
            break;
          }
          std::uint64_t seen = next_id.load();
          // Adds can finish in another order than their ids were given. If id 8 is recorded before
          // id 7, the 7 must not lower the value again.
          while (added->id > seen && !next_id.compare_exchange_weak(seen, added->id)) {
          }
          break;
        }
        case 1:
          pause_job(*manager, pick());
          break;
        case 2:
        case 3:
          resume_job(manager, pick());
          break;
        case 4:
          cancel_job(manager, pick());
          break;
        case 5:
          if (random() % 2) {
            move_download(*manager, pick(), random() % 2 ? 1 : -1);
            pump_queue(manager);
          } else {
            (void)move_to_queue(manager, pick(), random() % 2 ? "side" : "main");
          }
          break;
        case 6:
          // Three stops in four hit the side queue, so the main one keeps working for longer
          // stretches.
          stop_queue_jobs(*manager, random() % 4 ? "side" : "main");
          break;
        case 7:
          start_queue_jobs(manager, random() % 2 ? "side" : "main");
          break;
        case 8:
          // Stopping everything has a chance of 1 in 72 per operation, about 14 times in the 1000
          // operations of all threads. More often would leave little running to test.
          if (random() % 8 == 0) {
            stop_all_jobs(*manager);
          } else {
            pump_queue(manager);
          }
          break;
      }
    }
  };
  std::vector<std::thread> workers;
  // Seeds 1000 to 1003 fix what each thread draws, though not how the threads interleave or which
  // ids exist when they pick.
  for (int t = 0; t < worker_threads; ++t)
    workers.emplace_back(work, 1000u + static_cast<std::uint32_t>(t));
  for (std::thread& worker : workers)
    worker.join();

  // The watcher is ended only after the shutdown, so the invariants are checked while the last
  // jobs wind down too.
  ASSERT_TRUE(shut_down_jobs(*manager, 60s));
  done = true;
  watcher.join();

  EXPECT_EQ(failed_adds, 0);
  EXPECT_EQ(control_mismatches, 0);
  EXPECT_EQ(over_limit, 0);
  EXPECT_LE(engine.max_running(), static_cast<int>(max_concurrent));
  EXPECT_GT(engine.runs(), 0);
  // Updates reach the ledger under this lock, so holding it also makes the ledger's counts steady
  // to read.
  auto downloads = ManagerParts::downloads(*manager).lock();
  // Equal numbers mean that each run showed up as one start and one end. A lost or doubled change
  // of state would part them.
  EXPECT_EQ(ledger.starts, engine.runs());
  EXPECT_EQ(ledger.ends, engine.runs());
  for (const auto& [id, entry] : *downloads) {
    EXPECT_FALSE(is_active(entry.info.state)) << id;
    EXPECT_EQ(entry.control, nullptr) << id;
  }
}

}  // namespace
}  // namespace velmora
