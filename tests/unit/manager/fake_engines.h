#pragma once
// Stand-ins for the HTTP engine and the media engine. Each run blocks on the
// job's thread until the test ends it with an outcome or the job is
// cancelled (then it returns "stopped"); while it blocks the test can report
// progress through the run's own callback and reach its JobControl. Runs are
// told apart by the job's link. Safe from any thread.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/http_engine.h"
#include "manager/media_engine.h"

namespace velmora::test {

using namespace std::chrono_literals;

// The bookkeeping both fakes share: one blocking run per link at a time.
template <class Context, class Ending>
class BlockingRuns {
 public:
  // On the job's thread: blocks until finish() (its ending) or a cancel (none).
  std::optional<Ending> block(const std::string& link, const Context& context,
                              const JobControl& control) {
    std::unique_lock lock(mutex_);
    Run& run = runs_[link];
    ++run.starts;
    run.context = &context;
    run.ending.reset();
    max_running_ = std::max(max_running_, ++running_);
    changed_.notify_all();
    while (!run.ending && !control.cancelled())
      changed_.wait_for(lock, 1ms);
    std::optional<Ending> ending = std::move(run.ending);
    run.context = nullptr;
    --running_;
    changed_.notify_all();
    return ending;
  }

  // Waits until the run of `link` has begun `starts` times and blocks now.
  bool wait_running(const std::string& link, int starts = 1) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] {
      const Run& run = runs_[link];
      return run.starts >= starts && run.context != nullptr;
    });
  }

  void finish(const std::string& link, Ending ending) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return runs_[link].context != nullptr; }))
        << "no run of " << link;
    runs_[link].ending = std::move(ending);
    changed_.notify_all();
  }

  // Calls `use` with the context of the blocked run of `link`; the run can't
  // end meanwhile.
  void with_context(const std::string& link, const std::function<void(const Context&)>& use) {
    std::unique_lock lock(mutex_);
    ASSERT_TRUE(changed_.wait_for(lock, 10s, [&] { return runs_[link].context != nullptr; }))
        << "no run of " << link;
    use(*runs_[link].context);
  }

  int starts(const std::string& link) const {
    std::lock_guard lock(mutex_);
    auto it = runs_.find(link);
    return it == runs_.end() ? 0 : it->second.starts;
  }

  int max_running() const {
    std::lock_guard lock(mutex_);
    return max_running_;
  }

 private:
  struct Run {
    int starts = 0;
    const Context* context = nullptr;  // set while the run blocks
    std::optional<Ending> ending;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Run> runs_;
  int running_ = 0;
  int max_running_ = 0;
};

struct HttpEnding {
  FetchOutcome outcome;
  std::optional<std::uint64_t> total;  // the job's size when the run ends
};

class FakeHttpEngine final : public HttpEngine {
 public:
  // Set before the first run. Changes the job as a run begins.
  std::function<void(FetchJob&)> on_start;
  // Runs on the job's thread just before a fetch returns.
  std::function<void(const std::string& link)> before_return;
  // The error pick_free_name answers with; none: the file is made.
  std::optional<std::string> place_error;
  // The name pick_free_name gives; empty: the job's own.
  std::string placed_name;

  FetchOutcome fetch(FetchJob& job, const FetchContext& context) override {
    // A run makes its part file first, as the real engine does.
    if (!job.owns_part_file) {
      job.owns_part_file = true;
      if (context.part_file_made) context.part_file_made(job);
    }
    if (on_start) on_start(job);
    auto ending = runs.block(job.url.text(), context, *context.control);
    FetchOutcome outcome = FetchOutcome::stopped();
    if (ending) {
      outcome = ending->outcome;
      if (ending->total) job.total = ending->total;
    }
    if (before_return) before_return(job.url.text());
    return outcome;
  }

  std::expected<std::filesystem::path, std::string> pick_free_name(
      const FetchJob& job, const std::filesystem::path& dir,
      const std::string& file_name) override {
    if (place_error) return std::unexpected(*place_error);
    std::filesystem::create_directories(dir);
    const auto target = dir / (placed_name.empty() ? file_name : placed_name);
    std::error_code missing;
    std::filesystem::rename(job.part_path, target, missing);
    // A run that made no part file still leaves a finished file, as a real one does.
    if (missing) std::ofstream(target, std::ios::app).flush();
    return target;
  }

  void finish(const std::string& link, FetchOutcome outcome,
              std::optional<std::uint64_t> total = {}) {
    runs.finish(link, HttpEnding{std::move(outcome), total});
  }

  void report(const std::string& link, const TransferSnapshot& snapshot) {
    runs.with_context(link,
                      [&](const FetchContext& context) { context.report_progress(snapshot); });
  }

  BlockingRuns<FetchContext, HttpEnding> runs;
};

struct MediaEnding {
  MediaOutcome outcome;
  std::vector<std::filesystem::path> temp_files;  // added to the job's list
};

class FakeMediaEngine final : public MediaEngine {
 public:
  // Set before the first run. Changes the job as a run begins.
  std::function<void(MediaJob&)> on_start;
  // Set before the first probe: what run_probe answers; none: no media.
  std::function<std::expected<ProbeResult, std::string>(const MediaProbeRequest&, JobControl&)>
      answer_probe;

  std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                    JobControl& control) override {
    {
      std::lock_guard lock(mutex_);
      probes_.push_back(request);
    }
    if (answer_probe) return answer_probe(request, control);
    return std::unexpected(std::string("no media"));
  }

  MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context) override {
    if (on_start) on_start(job);
    {
      std::lock_guard lock(mutex_);
      contexts_.push_back({context.cache_dir, context.cookies, context.id, context.rate});
    }
    auto ending = runs.block(job.url, context, *context.control);
    if (!ending) return MediaOutcome::stopped();
    job.temp_files.insert(job.temp_files.end(), ending->temp_files.begin(),
                          ending->temp_files.end());
    return ending->outcome;
  }

  void remove_ytdl_leftovers(const MediaJob& job) override {
    std::lock_guard lock(mutex_);
    leftovers_removed_.push_back(job.temp_files);
  }

  void finish(const std::string& link, MediaOutcome outcome,
              std::vector<std::filesystem::path> temp_files = {}) {
    runs.finish(link, MediaEnding{std::move(outcome), std::move(temp_files)});
  }

  void report(const std::string& link, const MediaProgress& event) {
    runs.with_context(link,
                      [&](const MediaRunContext& context) { context.report_progress(event); });
  }

  // What each run was given, without the control and the callback.
  struct SeenContext {
    std::filesystem::path cache_dir;
    std::vector<Cookie> cookies;
    std::uint64_t id;
    std::optional<std::uint64_t> rate;
  };
  std::vector<SeenContext> contexts() const {
    std::lock_guard lock(mutex_);
    return contexts_;
  }
  std::vector<std::vector<std::filesystem::path>> leftovers_removed() const {
    std::lock_guard lock(mutex_);
    return leftovers_removed_;
  }
  std::vector<MediaProbeRequest> probes() const {
    std::lock_guard lock(mutex_);
    return probes_;
  }

  BlockingRuns<MediaRunContext, MediaEnding> runs;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenContext> contexts_;
  std::vector<std::vector<std::filesystem::path>> leftovers_removed_;
  std::vector<MediaProbeRequest> probes_;
};

}  // namespace velmora::test
