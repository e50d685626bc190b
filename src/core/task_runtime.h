#pragma once
// TaskRuntime: the program's task runtime. A few threads run an event loop
// (Boost.Asio) for short work and timers: posted tasks and periodic tasks.
// Blocking work (a download job, a virus scan, a clean-up that waits between
// attempts) never runs there: spawn_blocking gives it a thread of its own,
// which the runtime keeps track of, so that every thread is joined or
// accounted for at exit.
//
// All members may be called from any thread, also from the runtime's own
// threads and from its blocking tasks. The destructor stops the event loop,
// drops periodic tasks and joins every thread it started; when it runs on one
// of those threads (the last owner let go there), that thread is left to end
// by itself. No Boost type appears here, so includers do not pay for Asio.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velmora {

class TaskRuntime {
 public:
  // `threads` event-loop threads (at least one).
  explicit TaskRuntime(std::size_t threads = 2);
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  ~TaskRuntime();

  // Runs `task` soon on an event-loop thread; for short work that never blocks.
  void post(std::function<void()> task);

  // Runs `task` once on an event-loop thread after `delay`, unless the
  // runtime stops first; for short work that never blocks.
  void post_after(std::chrono::nanoseconds delay, std::function<void()> task);

  // Runs `pass` at once on an event-loop thread, then again `period` after
  // each pass has ended, until a pass returns false or the runtime stops.
  void run_periodically(std::chrono::nanoseconds period, std::function<bool()> pass);

  // Runs `task` on a thread of its own. Whatever the task captured is let go
  // before the task counts as ended.
  void spawn_blocking(std::function<void()> task);

  // Waits until no blocking task runs (tasks started meanwhile included) and
  // joins their threads; false when `timeout` passed first.
  bool wait_blocking_idle(std::chrono::nanoseconds timeout);

  // Blocking tasks started and not yet ended.
  std::size_t blocking_count() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velmora
