/*
 * Keeps a bounded queue of shared records under one mutex and gives every record a sequence
 * number. A subscription stores just the number it reads next, so readers share the records and
 * never remove them. Publishing and closing run the wakers, after which a reader calls next()
 * until it gets Empty or Closed.
 */
#include "ipc/update_broadcast.h"

#include <algorithm>

namespace velmora::ipc {

std::shared_ptr<UpdateBroadcast> UpdateBroadcast::create() {
  return std::shared_ptr<UpdateBroadcast>(new UpdateBroadcast());
}

void UpdateBroadcast::publish(const DownloadInfo& info) {
  // The copy is made before the lock is taken, which keeps the locked part short.
  auto record = std::make_shared<const DownloadInfo>(info);
  std::lock_guard lock(mutex_);
  if (closed_) return;
  records_.push_back(std::move(record));
  if (records_.size() > capacity) {
    records_.pop_front();
    // Moves with pop_front, so records_[i] keeps the sequence number first_sequence_ + i.
    ++first_sequence_;
  }
  for (const auto& subscriber : subscribers_)
    if (subscriber->waker) subscriber->waker();
}

void UpdateBroadcast::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& subscriber : subscribers_)
    if (subscriber->waker) subscriber->waker();
}

std::unique_ptr<UpdateSubscription> UpdateBroadcast::subscribe() {
  auto place = std::make_shared<Subscriber>();
  {
    std::lock_guard lock(mutex_);
    place->next = first_sequence_ + records_.size();
    subscribers_.push_back(place);
  }
  return std::unique_ptr<UpdateSubscription>(
      new UpdateSubscription(shared_from_this(), std::move(place)));
}

UpdateSubscription::~UpdateSubscription() {
  std::lock_guard lock(channel_->mutex_);
  std::erase(channel_->subscribers_, place_);
}

void UpdateSubscription::set_waker(std::function<void()> waker) {
  std::lock_guard lock(channel_->mutex_);
  // A publish before this call woke nobody here, so call next() once after setting the waker.
  place_->waker = std::move(waker);
}

UpdateSubscription::Next UpdateSubscription::next() {
  UpdateBroadcast& channel = *channel_;
  std::lock_guard lock(channel.mutex_);
  // Fell behind: the lost records are skipped.
  place_->next = std::max(place_->next, channel.first_sequence_);
  // After 600 publishes the queue holds 88 to 599 and end is 600; a reader at 10 jumps to 88 and
  // gets index 0.
  const std::uint64_t end = channel.first_sequence_ + channel.records_.size();
  if (place_->next < end) {
    return channel.records_[static_cast<std::size_t>(place_->next++ - channel.first_sequence_)];
  }
  if (channel.closed_) return Closed{};
  return Empty{};
}

}  // namespace velmora::ipc
