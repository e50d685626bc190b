#pragma once
// UpdateBroadcast: the channel that carries every changed download record from the
// Manager's update callback to the pipe connections. The shell creates it and publishes into
// it from the update callback; each pipe connection subscribes and reads at its own pace.
//
// It keeps the newest 512 records. A subscriber sees what was published after it subscribed,
// in order; one that fell behind by more than 512 loses the oldest it had not read and goes on
// with the oldest still held. publish() never waits for a reader: it takes one short lock of
// its own and calls each subscriber's waker, which must only enqueue (post to an event loop),
// so it may run under the Manager's `downloads` lock. close() ends the channel for every
// subscriber once it has read what is left. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "manager/download_info.h"

namespace velmora::ipc {

class UpdateSubscription;

class UpdateBroadcast : public std::enable_shared_from_this<UpdateBroadcast> {
 public:
  static constexpr std::size_t capacity = 512;

  static std::shared_ptr<UpdateBroadcast> create();

  void publish(const DownloadInfo& info);
  void close();

  // Reads from the next record published.
  std::unique_ptr<UpdateSubscription> subscribe();

 private:
  friend class UpdateSubscription;
  using Waker = std::function<void()>;
  struct Subscriber {
    std::uint64_t next = 0;  // sequence number of the next record to read
    Waker waker;
  };

  UpdateBroadcast() = default;

  mutable std::mutex mutex_;
  std::deque<std::shared_ptr<const DownloadInfo>> records_;  // the newest, oldest first
  std::uint64_t first_sequence_ = 0;                         // of records_.front()
  bool closed_ = false;
  std::vector<std::shared_ptr<Subscriber>> subscribers_;
};

// One reader's place in the channel; unsubscribes when it goes. One thread at a time.
class UpdateSubscription {
 public:
  struct Closed {};
  struct Empty {};
  // A record, nothing new yet, or the channel closed and read to its end.
  using Next = std::variant<std::shared_ptr<const DownloadInfo>, Empty, Closed>;

  ~UpdateSubscription();
  UpdateSubscription(const UpdateSubscription&) = delete;
  UpdateSubscription& operator=(const UpdateSubscription&) = delete;

  // Called after every publish and at close, under the channel's lock: must only enqueue.
  void set_waker(std::function<void()> waker);

  // Skips what was lost by falling behind.
  Next next();

 private:
  friend class UpdateBroadcast;
  UpdateSubscription(std::shared_ptr<UpdateBroadcast> channel,
                     std::shared_ptr<UpdateBroadcast::Subscriber> place)
      : channel_(std::move(channel)), place_(std::move(place)) {}

  std::shared_ptr<UpdateBroadcast> channel_;
  std::shared_ptr<UpdateBroadcast::Subscriber> place_;
};

}  // namespace velmora::ipc
