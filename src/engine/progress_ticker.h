#pragma once
// The progress ticker of a running plan: every 200 ms, the first tick at once, it turns the
// workers' bookkeeping into a TransferSnapshot and hands it to the download's progress
// report. Late ticks fire back to back; none is skipped. The speed is a sliding average over
// the last 3 seconds, computed from two totals, so the workers keep no bookkeeping for it
// beyond each segment's `done`.
//
// Once per `durable_period` (not on the first tick) the ticker syncs the part file after it
// took the snapshot and before it reports it, and marks that report `on_disk`: every byte the
// snapshot counts was written before the sync began, so the report may be saved. A failed
// sync ends the plan as a write error (the state's first error).
//
// The ticker runs on a thread of its own from construction until stop() or destruction. It
// takes the state's lock only to read it and releases it before the sync and the report; the
// report must not block for long.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/engine_timings.h"
#include "engine/http_engine.h"
#include "engine/transfer_state.h"

namespace velmora {

// Speed over a sliding window of (time, downloaded) samples. Not thread-safe.
class SpeedWindow {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  SpeedWindow(std::chrono::nanoseconds window, std::chrono::nanoseconds min_age)
      : window_(window), min_age_(min_age) {}

  // Adds a sample and returns the speed in bytes per second against the oldest sample still
  // inside the window, when that one is older than the minimum age. A total that fell (a
  // range started over) reads as 0, never negative.
  std::optional<double> add(TimePoint now, std::uint64_t downloaded);

 private:
  struct Sample {
    TimePoint at;
    std::uint64_t downloaded;
  };
  const std::chrono::nanoseconds window_;
  const std::chrono::nanoseconds min_age_;
  std::deque<Sample> samples_;
};

using ProgressReport = std::function<void(const TransferSnapshot&)>;
// Syncs the part file; the error is the sentence the plan ends with.
using SyncPartFile = std::function<std::expected<void, std::string>()>;

class ProgressTicker {
 public:
  ProgressTicker(std::shared_ptr<TransferState> state, ProgressReport report, SyncPartFile sync,
                 const EngineTimings& timings);
  ~ProgressTicker();
  ProgressTicker(const ProgressTicker&) = delete;
  ProgressTicker& operator=(const ProgressTicker&) = delete;

  // Ends the ticker's thread; a report under way is finished first.
  void stop();

 private:
  void run_progress_ticker();
  void tick();
  // Syncs when a durable period has passed since the last sync; true when it did and succeeded.
  bool sync_if_due();

  const std::shared_ptr<TransferState> state_;
  const ProgressReport report_;
  const SyncPartFile sync_;
  const std::chrono::nanoseconds period_;
  const std::chrono::nanoseconds durable_period_;
  std::chrono::steady_clock::time_point last_sync_;  // the ticker's thread only
  SpeedWindow speed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything above is ready
};

}  // namespace velmora
