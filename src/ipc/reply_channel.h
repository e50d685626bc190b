#pragma once
// ReplyChannel: the queue between everything that answers on one pipe connection (its
// request tasks, its status relay, the connection itself) and the connection's one writer.
// First in, first out, and a send never waits: the connection bounds it by reading no more
// requests (and relaying no status) while queued() is at its limit. The writer drains it until
// every ReplySender is gone and nothing is left; once the writer has ended (the client went away),
// sends are discarded and report false. The waker is called after every send and when the
// last sender goes, under the channel's lock, so it must only enqueue. Safe from any thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <variant>

#include "ipc/wire/from_app.h"

namespace velmora::ipc {

class ReplyChannel {
 public:
  static std::shared_ptr<ReplyChannel> create(std::function<void()> waker);

  struct Empty {};    // nothing yet; a sender may still send
  struct Drained {};  // nothing left and no sender
  using Next = std::variant<FromApp, Empty, Drained>;

  // The writer's side.
  Next take();
  // The writer has ended: what is queued and what comes later is dropped.
  void close();
  // The replies waiting for the writer.
  std::size_t queued();

 private:
  friend class ReplySender;
  explicit ReplyChannel(std::function<void()> waker) : waker_(std::move(waker)) {}

  std::mutex mutex_;
  std::deque<FromApp> queue_;
  std::size_t senders_ = 0;
  bool closed_ = false;
  const std::function<void()> waker_;
};

// One sending side; every copy counts as a sender until it goes.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> channel);
  ReplySender(const ReplySender& other);
  ReplySender& operator=(const ReplySender&) = delete;
  ~ReplySender();

  // False when the writer has ended and the reply was dropped.
  bool send(FromApp reply) const;

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

}  // namespace velmora::ipc
