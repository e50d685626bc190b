#pragma once
// WatchedIds: the downloads that requests on one pipe connection started; the connection's
// status relay sends a Status for each change of these and of no other. It only grows, and
// lives as long as the connection's tasks.
//
// A download is watched before the Manager announces it, but the reply that names it goes out
// only when its request ends: until then its statuses are held here (the first few, the last
// one kept when more come) and they follow that reply into the reply channel, so a client
// never hears of a download before the reply that announces it. A request records its ids in
// a WatchedIds of its own that forwards to the connection's (request_watch).
//
// The lock is held for one insert, one look-up or one send into the reply channel (whose lock
// is inner to it), so an insert may run under the Manager's `downloads` lock. Safe from any
// thread.

#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <vector>

#include "ipc/reply_channel.h"
#include "ipc/wire/from_app.h"

namespace velmora::ipc {

class WatchedIds {
 public:
  // The statuses held for one download until its reply has gone out.
  static constexpr std::size_t held_limit = 16;

  WatchedIds() = default;
  WatchedIds(const WatchedIds&) = delete;
  WatchedIds& operator=(const WatchedIds&) = delete;

  // Watches `id`; its statuses are held until release_after.
  void insert(std::uint64_t id);
  bool contains(std::uint64_t id) const;

  // Sends `status` when its download's reply went out, holds it while the reply is pending,
  // drops it for a download not watched. False when the channel no longer takes replies.
  bool relay(Status status, const ReplySender& replies);

  // Sends `reply`, then the statuses held for `ids`; from then on theirs go out at once.
  void release_after(FromApp reply, std::span<const std::uint64_t> ids, const ReplySender& replies);

  // A request's own record: inserts go to `connection` too, and ids() says which it started.
  static WatchedIds request_watch(WatchedIds& connection);
  std::vector<std::uint64_t> ids() const;

 private:
  struct Watch {
    bool released = false;
    std::vector<Status> held;
  };

  explicit WatchedIds(WatchedIds* connection) : connection_(connection) {}

  WatchedIds* connection_ = nullptr;
  mutable std::mutex mutex_;
  std::unordered_map<std::uint64_t, Watch> ids_;
  std::vector<std::uint64_t> own_;  // in a request's record: what it inserted
};

}  // namespace velmora::ipc
