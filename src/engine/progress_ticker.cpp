#include "engine/progress_ticker.h"

#include "core/guarded_task.h"

namespace velmora {

std::optional<double> SpeedWindow::add(TimePoint now, std::uint64_t downloaded) {
  samples_.push_back({now, downloaded});
  while (now - samples_.front().at > window_)
    samples_.pop_front();
  const Sample& oldest = samples_.front();
  const auto age = now - oldest.at;
  if (age <= min_age_) return std::nullopt;
  const double gained =
      downloaded > oldest.downloaded ? static_cast<double>(downloaded - oldest.downloaded) : 0.0;
  return gained / std::chrono::duration<double>(age).count();
}

ProgressTicker::ProgressTicker(std::shared_ptr<TransferState> state, ProgressReport report,
                               SyncPartFile sync, const EngineTimings& timings)
    : state_(std::move(state)),
      report_(std::move(report)),
      sync_(std::move(sync)),
      period_(timings.tick),
      durable_period_(timings.durable_period),
      last_sync_(std::chrono::steady_clock::now()),
      speed_(timings.speed_window, timings.speed_min_age),
      // A report that throws is recorded as a crash and ends the ticks; the download goes on.
      thread_(guarded([this] { run_progress_ticker(); })) {}

ProgressTicker::~ProgressTicker() {
  stop();
}

void ProgressTicker::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ProgressTicker::run_progress_ticker() {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  // The first report comes at once, even when the run is already over.
  do {
    lock.unlock();
    tick();
    lock.lock();
    // A fixed schedule: a late tick is followed at once by the next one.
    next += period_;
    wake_.wait_until(lock, next, [this] { return stopping_; });
  } while (!stopping_);
}

void ProgressTicker::tick() {
  TransferSnapshot snapshot;
  {
    std::lock_guard lock(state_->mutex);
    auto speed = speed_.add(std::chrono::steady_clock::now(), state_->downloaded());
    snapshot = state_->snapshot(speed);
  }
  snapshot.on_disk = sync_if_due();
  if (report_) report_(snapshot);
}

bool ProgressTicker::sync_if_due() {
  const auto now = std::chrono::steady_clock::now();
  if (!sync_ || now - last_sync_ < durable_period_) return false;
  last_sync_ = now;
  auto synced = sync_();
  if (synced) return true;
  std::lock_guard lock(state_->mutex);
  if (!state_->error) state_->error = std::move(synced.error());
  return false;
}

}  // namespace velmora
