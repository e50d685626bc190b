/*
 * Holds back status messages until the reply naming their download is sent. An object with a
 * connection_ is a request's record and forwards insert and contains; one without keeps the
 * watches in ids_. Call relay and release_after on the connection's object, since they look in
 * ids_, which a request's record leaves empty.
 */
#include "ipc/watched_ids.h"

namespace velmora::ipc {

void WatchedIds::insert(std::uint64_t id) {
  if (connection_ != nullptr) {
    connection_->insert(id);
    std::lock_guard lock(mutex_);
    own_.push_back(id);
    return;
  }
  std::lock_guard lock(mutex_);
  ids_.try_emplace(id);
}

bool WatchedIds::contains(std::uint64_t id) const {
  if (connection_ != nullptr) return connection_->contains(id);
  std::lock_guard lock(mutex_);
  return ids_.contains(id);
}

bool WatchedIds::relay(Status status, const ReplySender& replies) {
  std::lock_guard lock(mutex_);
  auto found = ids_.find(status.download_id);
  if (found == ids_.end()) return true;
  Watch& watch = found->second;
  if (watch.released) return replies.send(std::move(status));
  if (watch.held.size() < held_limit) {
    watch.held.push_back(std::move(status));
  } else {
    // With a limit of 16, twenty held statuses leave the first 15 and the twentieth, so the latest
    // state survives.
    watch.held.back() = std::move(status);
  }
  return true;
}

void WatchedIds::release_after(FromApp reply, std::span<const std::uint64_t> ids,
                               const ReplySender& replies) {
  std::lock_guard lock(mutex_);
  // Sent under the lock, so a relay on another thread cannot put a status ahead of the reply.
  replies.send(std::move(reply));
  for (std::uint64_t id : ids) {
    // Creates the entry if the id was never inserted, so its later statuses are sent too.
    Watch& watch = ids_[id];
    watch.released = true;
    for (Status& status : watch.held)
      replies.send(std::move(status));
    watch.held = {};
  }
}

WatchedIds WatchedIds::request_watch(WatchedIds& connection) {
  return WatchedIds(&connection);
}

std::vector<std::uint64_t> WatchedIds::ids() const {
  std::lock_guard lock(mutex_);
  return own_;
}

}  // namespace velmora::ipc
