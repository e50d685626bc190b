#pragma once
// WatchedIds: the downloads that requests on one pipe connection started; the connection's
// status relay sends a Status for each change of these and of no other. It only grows, and
// lives as long as the connection's tasks. The lock is held for one insert or one look-up,
// so an insert may run under the Manager's `downloads` lock. Safe from any thread.

#include <cstdint>
#include <mutex>
#include <unordered_set>

namespace velmora::ipc {

class WatchedIds {
 public:
  void insert(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    ids_.insert(id);
  }
  bool contains(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    return ids_.contains(id);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::uint64_t> ids_;
};

}  // namespace velmora::ipc
