#include "engine/fetch_download.h"

#include <system_error>
#include <thread>
#include <vector>

#include "core/guarded_task.h"
#include "engine/part_file.h"
#include "engine/progress_ticker.h"
#include "engine/segment_plan.h"
#include "engine/segment_worker.h"
#include "engine/transfer_state.h"

namespace velmora {
namespace {

constexpr std::string_view write_failed = "Can't write the file: ";
constexpr std::string_view finish_failed = "Can't finish the file: ";
constexpr std::string_view keeps_changing = "The server keeps changing the file. Try again later.";
constexpr std::string_view incomplete = "The download stopped before it finished.";

std::expected<void, std::string> sync_part_file(const PartFile& file) {
  auto synced = file.sync();
  if (!synced) return std::unexpected(std::string(write_failed) + synced.error());
  return {};
}

// Runs the workers of one plan until every one has ended, with the ticker beside them. A worker
// that throws is recorded as a crash and ends the run with internal_error_sentence; a worker
// whose thread can't be started leaves the plan to those that run (with none, the run throws).
void run_workers(const FetchContext& context, const SegmentSource& source, const PartFile& file,
                 const std::shared_ptr<TransferState>& state, JobControl& control,
                 const EngineTimings& timings) {
  ProgressTicker ticker(
      state, context.report_progress, [&file] { return sync_part_file(file); }, timings);
  std::vector<std::jthread> workers;
  workers.reserve(state->limit);
  auto work = [&] {
    if (run_guarded(
            [&] { download_segment(context.client, source, file, *state, control, timings); }))
      return;
    std::lock_guard lock(state->mutex);
    if (!state->error) state->error = std::string(internal_error_sentence);
  };
  for (std::uint32_t i = 0; i < state->limit; ++i) {
    try {
      workers.emplace_back(work);
    } catch (const std::system_error&) {
      if (workers.empty()) throw;
      break;
    }
  }
  for (std::jthread& worker : workers)
    worker.join();
  ticker.stop();
}

class DownloadCall {
 public:
  DownloadCall(FetchJob& job, const FetchContext& context, JobControl& control,
               const EngineTimings& timings)
      : job_(job), context_(context), control_(control), timings_(timings) {}

  FetchOutcome run() {
    while (true) {
      if (auto outcome = run_plan()) return *outcome;
    }
  }

 private:
  // One run of a plan; none when the plan starts over.
  std::optional<FetchOutcome> run_plan() {
    const bool fresh = plan_segments(job_, own_part_file_length(job_));
    const bool owned = job_.owns_part_file;
    const std::filesystem::path named = job_.part_path;
    auto file = open_part_file(job_, fresh, context_.next_part_path);
    if (!file) return FetchOutcome::failure(std::string(write_failed) + file.error());
    if ((!owned || named != job_.part_path) && context_.part_file_made) {
      context_.part_file_made(job_);
    }
    auto state = new_transfer_state(job_, connection_limit(job_), restarted_);
    run_workers(context_, source(), **file, state, control_, timings_);
    // What the job keeps counting as done must be on the disk before anyone saves it.
    auto synced = sync_part_file(**file);

    std::lock_guard lock(state->mutex);
    job_.segments = state->segments;
    job_.total = state->total;
    if (!synced) {
      // Bytes counted as done may never reach the disk: the next run starts over.
      job_.segments.clear();
      if (!state->error) state->error = std::move(synced.error());
    }
    if (context_.report_progress) {
      TransferSnapshot last = state->snapshot(std::nullopt);
      last.on_disk = synced.has_value();
      context_.report_progress(last);
    }
    return decide(*state, **file);
  }

  std::optional<FetchOutcome> decide(const TransferState& state, const PartFile& file) {
    if (control_.cancelled()) return FetchOutcome::stopped();
    if (state.error) return FetchOutcome::failure(*state.error);
    if (state.restart) {
      if (++restarts_ > max_restarts) return FetchOutcome::failure(std::string(keeps_changing));
      start_over(*state.restart);
      return std::nullopt;
    }
    for (const Segment& segment : state.segments) {
      if (!segment.complete()) return FetchOutcome::failure(std::string(incomplete));
    }
    auto size = finish_part_file(file, state.segments);
    if (!size) return FetchOutcome::failure(std::string(finish_failed) + size.error());
    job_.total = *size;
    return FetchOutcome::success();
  }

  void start_over(const RestartRequest& request) {
    if (const auto* changed = std::get_if<RestartRequest::Changed>(&request.why)) {
      job_.total = changed->total;
      job_.validator = changed->validator;
      restarted_ = true;
    } else {
      const auto& ignored = std::get<RestartRequest::RangeIgnored>(request.why);
      job_.ranges = false;
      if (ignored.total) job_.total = ignored.total;
    }
    job_.segments.clear();
  }

  SegmentSource source() const {
    SegmentSource source{job_.url, job_.headers, job_.validator};
    for (const Header& header : context_.extra_headers)
      source.headers.add(header.name, header.value);
    return source;
  }

  FetchJob& job_;
  const FetchContext& context_;
  JobControl& control_;
  const EngineTimings& timings_;
  int restarts_ = 0;
  bool restarted_ = false;  // kept for the rest of the call once set
};

}  // namespace

FetchOutcome fetch_download(FetchJob& job, const FetchContext& context,
                            const EngineTimings& timings) {
  JobControl unused;
  JobControl& control = context.control != nullptr ? *context.control : unused;
  return DownloadCall(job, context, control, timings).run();
}

}  // namespace velmora
