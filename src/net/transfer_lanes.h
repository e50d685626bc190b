#pragma once
// The connection pool of one HTTP client: idle lanes, each a libcurl multi handle that runs
// one transfer at a time and keeps that transfer's connection open for the next request to
// the same place.
//
// A transfer takes a lane for its whole life and drives it on its own waiting thread, so the
// transfers of one client (16 segments over TLS, say) use as many cores as they have threads.
// Handing lanes out and back is guarded by the pool's mutex; a lane itself is used by its
// one taker only. The lanes share resolved host names through one libcurl share object, and
// one store of trusted certificates (transfer_trust.h). TLS sessions are not shared: OpenSSL's
// session objects would then be resumed on several threads at once, for a saving too small to
// measure here.
//
// Bounds: at most 16 idle connections per place and 64 idle lanes in all; the oldest idle
// lane goes first.

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/transfer_trust.h"

namespace velmora::net_detail {

class TransferLane {
 public:
  TransferLane();  // throws std::bad_alloc when libcurl can't make a multi handle
  ~TransferLane();
  TransferLane(const TransferLane&) = delete;
  TransferLane& operator=(const TransferLane&) = delete;

  CURLM* multi() const { return multi_; }
  // Where its idle connection goes ("scheme://host:port" and the proxy); empty when the
  // lane holds none that can be used again.
  std::string place;

 private:
  CURLM* multi_;
};

class TransferLanes {
 public:
  static constexpr std::size_t idle_per_place = 16;
  static constexpr std::size_t idle_in_all = 64;

  // `ca_file`: see TransferTrust.
  explicit TransferLanes(std::string ca_file);
  ~TransferLanes();
  TransferLanes(const TransferLanes&) = delete;
  TransferLanes& operator=(const TransferLanes&) = delete;

  // The newest idle lane with a connection to `place`, else an idle lane without one, else a
  // new lane: another place's open connection is not thrown away for it.
  std::unique_ptr<TransferLane> take(std::string_view place);
  // Keeps the lane for later (its `place` says what it holds), or closes it past the bounds.
  void give_back(std::unique_ptr<TransferLane> lane);

  // For every easy handle that runs on these lanes; they live as long as the pool.
  CURLSH* share() const { return share_; }
  TransferTrust& trust() { return trust_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  TransferTrust trust_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
  CURLSH* share_;
  std::mutex mutex_;
  std::deque<std::unique_ptr<TransferLane>> idle_;  // oldest first
};

}  // namespace velmora::net_detail
