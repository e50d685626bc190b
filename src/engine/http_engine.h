#pragma once
// The seam between the job runner and the HTTP engine. The runner (manager
// layer) hands a FetchJob to an HttpEngine together with what the engine
// needs of the layers above it: the shared client, the download's extra
// request headers (Cookie, then the site login), a progress callback and
// the naming of the part file (a free name when its own is taken, and the
// record that the download made its part file).
// The engine changes the FetchJob in place (segments, total, validator,
// ranges), so the runner stores what the run left behind and the next run
// resumes from it.
//
// fetch() blocks its calling thread until the run ends and may be called for
// several downloads at once from different threads.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/fetch_job.h"
#include "engine/job_control.h"
#include "engine/segment.h"
#include "net/header_list.h"
#include "net/http_client.h"

namespace velmora {

// What a progress report carries: made by the ticker every 200 ms and once
// at the end of each run.
struct TransferSnapshot {
  std::optional<std::uint64_t> total;
  std::optional<double> speed;  // bytes per second over the last 3 s
  std::vector<Segment> segments;
  std::uint64_t downloaded = 0;
  std::uint32_t connections = 0;  // segments being fetched
  bool restarted = false;         // the server's copy changed and the download started over
  // Every byte the segments count as done has been synced to the disk: the progress may be
  // saved. At most once per EngineTimings::durable_period, and in a run's final report.
  bool on_disk = false;
};

struct FetchOutcome {
  enum class Kind : std::uint8_t { success, stopped, failure };
  Kind kind = Kind::failure;
  std::string error;  // one sentence for the user, for a failure

  static FetchOutcome success() { return {Kind::success, {}}; }
  static FetchOutcome stopped() { return {Kind::stopped, {}}; }
  static FetchOutcome failure(std::string text) { return {Kind::failure, std::move(text)}; }
};

struct FetchContext {
  HttpClient client;
  // Appended after the job's own headers on every request; never stored.
  HeaderList extra_headers;
  // Called from the ticker's thread; must not block for long. Only a report whose snapshot is
  // `on_disk` may be saved, so that a power cut never leaves saved progress counting bytes
  // that never reached the disk.
  std::function<void(const TransferSnapshot&)> report_progress;
  JobControl* control = nullptr;
  // The part file's name is taken by something the download did not make:
  // moves the download to its next free name and returns that name's part
  // path; none when no name is free. Without it such a run fails.
  std::function<std::optional<std::filesystem::path>()> next_part_path;
  // The download has just made its own part file at the job's `part_path`,
  // before any byte is written: the caller stores it, so every later run
  // (after a pause, a failure or a killed process) reuses that file.
  std::function<void(const FetchJob&)> part_file_made;
};

class HttpEngine {
 public:
  virtual ~HttpEngine() = default;

  // Runs one plan (restarting it when the server's copy changed or ranges
  // turned out to be ignored) until success, stop or failure. On success the
  // part file's bytes and length are on the disk.
  virtual FetchOutcome fetch(FetchJob& job, const FetchContext& context) = 0;

  // After a success: moves the part file to the first free name for
  // `file_name` in `dir` and returns the final path, or the error text. The
  // new name's folder entry is the caller's to sync.
  virtual std::expected<std::filesystem::path, std::string> pick_free_name(
      const FetchJob& job, const std::filesystem::path& dir, const std::string& file_name) = 0;
};

}  // namespace velmora
