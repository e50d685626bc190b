#include "net/transfer_lanes.h"

#include <algorithm>
#include <new>

namespace velmora::net_detail {
namespace {

void init_curl_once() {
  // Once per process, before the first handle; thread-safe through the function-local static.
  static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (global != CURLE_OK) throw std::bad_alloc();
}

CURLM* new_multi_handle() {
  init_curl_once();
  CURLM* multi = curl_multi_init();
  if (multi == nullptr) throw std::bad_alloc();
  // A lane runs one transfer at a time and keeps only its last connection: segments of one
  // file never share a connection, so a server's per-connection limit applies to each.
  curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_NOTHING);
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
  return multi;
}

CURLSH* new_share(void* self, curl_lock_function lock, curl_unlock_function unlock) {
  init_curl_once();
  CURLSH* share = curl_share_init();
  if (share == nullptr) throw std::bad_alloc();
  curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock);
  curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock);
  curl_share_setopt(share, CURLSHOPT_USERDATA, self);
  curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  return share;
}

}  // namespace

TransferLane::TransferLane() : multi_(new_multi_handle()) {}

TransferLane::~TransferLane() {
  curl_multi_cleanup(multi_);
}

TransferLanes::TransferLanes(std::string ca_file)
    : trust_(std::move(ca_file)),
      share_(new_share(this, &TransferLanes::lock, &TransferLanes::unlock)) {}

TransferLanes::~TransferLanes() {
  idle_.clear();  // their connections may still use the share
  curl_share_cleanup(share_);
}

void TransferLanes::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<TransferLanes*>(self)->share_locks_.at(data).lock();
}

void TransferLanes::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<TransferLanes*>(self)->share_locks_.at(data).unlock();
}

std::unique_ptr<TransferLane> TransferLanes::take(std::string_view place) {
  {
    std::lock_guard lock(mutex_);
    auto newest = [&](std::string_view wanted) {
      return std::find_if(idle_.rbegin(), idle_.rend(),
                          [&](const auto& lane) { return lane->place == wanted; });
    };
    auto found = newest(place);
    if (found == idle_.rend()) found = newest("");
    if (found != idle_.rend()) {
      std::unique_ptr<TransferLane> lane = std::move(*found);
      idle_.erase(std::next(found).base());
      return lane;
    }
  }
  return std::make_unique<TransferLane>();
}

void TransferLanes::give_back(std::unique_ptr<TransferLane> lane) {
  std::unique_ptr<TransferLane> closed;  // closed outside the lock: that may talk to a server
  std::lock_guard lock(mutex_);
  const std::string place = lane->place;
  idle_.push_back(std::move(lane));
  auto same = [&](const auto& held) { return held->place == place; };
  if (!place.empty() &&
      static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), same)) > idle_per_place) {
    auto oldest = std::find_if(idle_.begin(), idle_.end(), same);
    closed = std::move(*oldest);
    idle_.erase(oldest);
  } else if (idle_.size() > idle_in_all) {
    closed = std::move(idle_.front());
    idle_.pop_front();
  }
}

}  // namespace velmora::net_detail
