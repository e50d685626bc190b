#pragma once
// AsyncSignal: wakes one coroutine on a strand when another thread has put work where it
// looks (a queue under a mutex). notify() may be called from any thread, under any lock: it
// only posts to the strand (an executor that runs one handler at a time). wait() is awaited on that
// strand and returns at once when a notification came since the last wait, so none is lost between
// looking and waiting. Internal to src/ipc.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>

namespace velmora::ipc {

// An executor that runs one handler at a time, such as a socket's strand.
using Strand = boost::asio::any_io_executor;

class AsyncSignal : public std::enable_shared_from_this<AsyncSignal> {
 public:
  static std::shared_ptr<AsyncSignal> create(Strand strand);

  void notify();
  boost::asio::awaitable<void> wait();

 private:
  explicit AsyncSignal(Strand strand);

  Strand strand_;
  boost::asio::steady_timer timer_;  // never expires; a notification cancels its wait
  bool pending_ = false;             // touched on the strand only
};

}  // namespace velmora::ipc
