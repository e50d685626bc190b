/*
 * Keeps the queue, the sender count and the closed flag under one mutex, so the writer's take()
 * sees them in step and can tell waiting from stopping.
 */
#include "ipc/reply_channel.h"

namespace velmora::ipc {

std::shared_ptr<ReplyChannel> ReplyChannel::create(std::function<void()> waker) {
  return std::shared_ptr<ReplyChannel>(new ReplyChannel(std::move(waker)));
}

ReplyChannel::Next ReplyChannel::take() {
  std::lock_guard lock(mutex_);
  if (!queue_.empty()) {
    FromApp reply = std::move(queue_.front());
    queue_.pop_front();
    return reply;
  }
  // Reached only with an empty queue, so replies left behind by the last sender are handed out
  // before Drained ends the writer.
  if (senders_ == 0 || closed_) return Drained{};
  return Empty{};
}

void ReplyChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

std::size_t ReplyChannel::queued() {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

ReplySender::ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {
  std::lock_guard lock(channel_->mutex_);
  ++channel_->senders_;
}

ReplySender::ReplySender(const ReplySender& other) : ReplySender(other.channel_) {}

ReplySender::~ReplySender() {
  std::lock_guard lock(channel_->mutex_);
  // The count falls before the waker runs, so the woken writer finds zero senders.
  if (--channel_->senders_ == 0) channel_->waker_();
}

bool ReplySender::send(FromApp reply) const {
  std::lock_guard lock(channel_->mutex_);
  if (channel_->closed_) return false;
  channel_->queue_.push_back(std::move(reply));
  channel_->waker_();
  return true;
}

}  // namespace velmora::ipc
