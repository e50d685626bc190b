#include "manager/lock_rank.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmora {
namespace {

constexpr std::array<std::string_view, lock_rank_count> rank_names = {
    "default_folder",      "downloads",      "running_queues", "busy_queues",    "download_cookies",
    "site_logins",         "probe_contexts", "store",          "settings",       "http_client",
    "queue_finished_hook", "probe_cache",    "link_contexts",  "recapture_wait", "engines",
};

// The ranks this thread holds, in the order taken. Every accepted lock ranks
// above all held ones, so the list stays ascending and its last entry is the
// highest; its length can never pass the number of ranks.
struct HeldRanks {
  std::array<LockRank, lock_rank_count> ranks{};
  std::size_t count = 0;
};

thread_local HeldRanks held;
// How many CallbackScopes the thread is inside.
thread_local int callback_depth = 0;

[[noreturn]] void fail(std::string_view what) {
  std::fprintf(stderr, "lock order violation: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

void check_order(LockRank rank) {
  if (held.count > 0 && !(held.ranks[held.count - 1] < rank)) {
    const LockRank top = held.ranks[held.count - 1];
    std::string message = "taking ";
    message.append(lock_rank_name(rank)).append(" while holding ").append(lock_rank_name(top));
    fail(message);
  }
  if (callback_depth > 0) {
    std::string message = "a callback of the Manager takes ";
    message.append(lock_rank_name(rank));
    fail(message);
  }
}

void push(LockRank rank) {
  held.ranks[held.count++] = rank;
}

void pop(LockRank rank) {
  for (std::size_t i = held.count; i-- > 0;) {
    if (held.ranks[i] != rank) continue;
    for (std::size_t j = i + 1; j < held.count; ++j)
      held.ranks[j - 1] = held.ranks[j];
    --held.count;
    return;
  }
  std::string message = "releasing ";
  message.append(lock_rank_name(rank)).append(", which this thread does not hold");
  fail(message);
}

}  // namespace

std::string_view lock_rank_name(LockRank rank) {
  return rank_names[static_cast<std::size_t>(rank)];
}

bool holds_lock(LockRank rank) {
  for (std::size_t i = 0; i < held.count; ++i) {
    if (held.ranks[i] == rank) return true;
  }
  return false;
}

void require_lock(LockRank rank, std::string_view step) {
  if (holds_lock(rank)) return;
  std::string message(step);
  message.append(" runs without holding ").append(lock_rank_name(rank));
  fail(message);
}

CallbackScope::CallbackScope() {
  ++callback_depth;
}

CallbackScope::~CallbackScope() {
  --callback_depth;
}

void RankedMutex::lock() {
  check_order(rank_);
  mutex_.lock();
  push(rank_);
}

bool RankedMutex::try_lock() {
  check_order(rank_);
  if (!mutex_.try_lock()) return false;
  push(rank_);
  return true;
}

void RankedMutex::unlock() {
  pop(rank_);
  mutex_.unlock();
}

}  // namespace velmora
