#pragma once
// JobControl: the control handle of one run of a download, shared by the
// download's entry, the job runner and every task of the job. Stopping a job
// from outside is one call, kill_job(): the cancelled flag is set once and never
// cleared, every task asleep in wait_for_cancel() wakes at once (a cancel
// that comes before the wait is not lost), and a recorded child process is
// killed with its whole process tree. Why the job is stopped is not kept here
// but in the entry's stop intent, read by the runner.
//
// All members may be called from any thread. The limiter lock is held only
// while the limiters are charged, never while sleeping; the child lock is
// held while a tree is killed, so a child recorded meanwhile waits for it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/rate_limiter.h"

namespace velmora {

class JobControl {
 public:
  // Sets the flag, wakes every waiter, kills the recorded child's tree.
  void kill_job();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Sleeps for `duration` unless cancelled first; true when the job was
  // cancelled (before or during the wait).
  bool wait_for_cancel(std::chrono::nanoseconds duration);

  // The limiters every byte of the job is charged to, in order: global,
  // hourly, the download's own.
  void set_limiters(std::vector<std::shared_ptr<RateLimiter>> limiters);
  // Charges `bytes` to every limiter and sleeps the longest wait, racing the
  // cancellation; false when the job was cancelled.
  bool charge(std::uint64_t bytes);

  // Records the job's running child (none once it has ended, before it is
  // reaped, so a reused id is never signalled). A child recorded after the
  // cancel is killed at once.
  void set_job_child(std::optional<pid_t> pid);
  std::optional<pid_t> child() const;

 private:
  std::atomic<bool> cancelled_{false};
  std::mutex wait_mutex_;
  std::condition_variable woken_;
  std::mutex limiters_mutex_;
  std::vector<std::shared_ptr<RateLimiter>> limiters_;
  mutable std::mutex child_mutex_;
  std::optional<pid_t> child_;
};

}  // namespace velmora
