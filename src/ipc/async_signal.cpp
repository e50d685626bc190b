/*
 * Builds a wake-up that is remembered from a timer that never expires and a flag set by each
 * notification.
 */
#include "ipc/async_signal.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace velmora::ipc {

namespace asio = boost::asio;

std::shared_ptr<AsyncSignal> AsyncSignal::create(Strand strand) {
  return std::shared_ptr<AsyncSignal>(new AsyncSignal(std::move(strand)));
}

AsyncSignal::AsyncSignal(Strand strand)
    : strand_(strand), timer_(strand, asio::steady_timer::time_point::max()) {}

void AsyncSignal::notify() {
  // The handler holds a reference, so the object outlives a post that has not run yet.
  asio::post(strand_, [self = shared_from_this()] {
    self->pending_ = true;
    self->timer_.cancel();
  });
}

asio::awaitable<void> AsyncSignal::wait() {
  // as_tuple turns the cancellation into a value; otherwise it would be thrown here.
  if (!pending_) co_await timer_.async_wait(asio::as_tuple(asio::use_awaitable));
  pending_ = false;
}

}  // namespace velmora::ipc
