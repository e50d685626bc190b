/*
 * Carries a stop request to a job's sleeping tasks and child process, and paces its traffic
 * through limiters. The three mutexes are never held together, so they need no lock order. charge
 * sleeps through wait_for_cancel, so a kill also ends a rate-limit pause.
 */
#include "engine/job_control.h"

#include "core/process.h"

namespace velmora {

void JobControl::kill_job() {
  {
    // Setting the flag under the waiters' mutex closes the gap between a
    // waiter's check and its sleep.
    std::lock_guard lock(wait_mutex_);
    cancelled_.store(true, std::memory_order_release);
  }
  woken_.notify_all();
  std::lock_guard lock(child_mutex_);
  if (child_) kill_process_tree(*child_);
}

bool JobControl::wait_for_cancel(std::chrono::nanoseconds duration) {
  std::unique_lock lock(wait_mutex_);
  return woken_.wait_for(lock, duration, [this] { return cancelled(); });
}

void JobControl::set_limiters(std::vector<std::shared_ptr<RateLimiter>> limiters) {
  std::lock_guard lock(limiters_mutex_);
  limiters_ = std::move(limiters);
}

bool JobControl::charge(std::uint64_t bytes) {
  RateLimiter::Wait wait;
  {
    std::lock_guard lock(limiters_mutex_);
    wait = take_from_all(limiters_, bytes);
  }
  if (wait == RateLimiter::Wait::zero()) return !cancelled();
  return !wait_for_cancel(wait);
}

void JobControl::set_job_child(std::optional<pid_t> pid) {
  std::lock_guard lock(child_mutex_);
  child_ = pid;
  // kill_job sets the flag before it locks child_mutex_, so a cancel cannot miss the child: either
  // kill_job finds this pid or this check finds the flag.
  if (pid && cancelled()) kill_process_tree(*pid);
}

std::optional<pid_t> JobControl::child() const {
  std::lock_guard lock(child_mutex_);
  return child_;
}

}  // namespace velmora
