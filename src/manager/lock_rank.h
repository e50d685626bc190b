#pragma once
// The Manager's locks and the one order in which they may nest. Each lock has
// a rank; a thread may take a lock only when its rank is above the rank of
// every lock that thread already holds, so two threads can never wait for
// each other in a circle. The order, outer to inner:
//
//   default folder -> downloads -> running queues -> busy queues
//   downloads -> download cookies -> site logins
//   downloads -> probe contexts
//   downloads -> store, downloads -> settings, default folder -> settings
//
// The locks that are only ever taken alone (the shared HTTP client, the
// queue-finished hook, the probe cache, the link contexts, the recapture
// wait, the installed engines) rank last. A RankedMutex checks the order on
// every lock(): a violation prints both locks and aborts the program, in
// every build, since the check costs a few nanoseconds next to the lock
// itself. A thread inside a CallbackScope (the Manager's update and removal
// callbacks, which run under `downloads`) may take no lock at all, so a
// callback that calls back into the Manager aborts whatever it reaches for.
//
// The ranks held are kept per thread; a RankedMutex is used like std::mutex
// (std::lock_guard, std::unique_lock) from any thread.

#include <cstdint>
#include <mutex>
#include <string_view>

namespace velmora {

enum class LockRank : std::uint8_t {
  default_folder,
  downloads,
  running_queues,
  busy_queues,
  download_cookies,
  site_logins,
  probe_contexts,
  store,
  settings,
  http_client,
  queue_finished_hook,
  probe_cache,
  link_contexts,
  recapture_wait,
  engines,
};

inline constexpr std::size_t lock_rank_count = 15;

std::string_view lock_rank_name(LockRank rank);

// Whether the calling thread holds a lock of `rank`.
bool holds_lock(LockRank rank);

// Aborts with a message unless the calling thread holds a lock of `rank`;
// for steps that must run inside a lock their caller took.
void require_lock(LockRank rank, std::string_view step);

// For its lifetime the calling thread runs a callback of the Manager: taking
// any RankedMutex aborts.
class CallbackScope {
 public:
  CallbackScope();
  ~CallbackScope();
  CallbackScope(const CallbackScope&) = delete;
  CallbackScope& operator=(const CallbackScope&) = delete;
};

class RankedMutex {
 public:
  explicit RankedMutex(LockRank rank) : rank_(rank) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();

  LockRank rank() const { return rank_; }

 private:
  const LockRank rank_;
  std::mutex mutex_;
};

}  // namespace velmora
