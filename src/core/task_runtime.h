#pragma once
// TaskRuntime: the program's task runtime. A few threads run an event loop
// (Boost.Asio) for short work and timers: posted tasks and periodic tasks.
// Blocking work (a download job, a virus scan, a clean-up that waits between
// attempts) never runs there: spawn_blocking gives it a thread of its own,
// which the runtime keeps track of, so that every thread is joined or
// accounted for at exit. Layers that do their I/O on the event loop (the
// pipe server and its clients) reach it through event_loop().
//
// Every task, pass and blocking task runs through the runtime's guard, which
// catches and records whatever escapes it (the program's guard writes a crash
// record): a failing task ends alone while the program and the runtime go on.
// A periodic task whose pass failed keeps its schedule.
//
// All members may be called from any thread, also from the runtime's own
// threads and from its blocking tasks. The destructor stops the event loop,
// drops periodic tasks and joins every thread it started; when it runs on one
// of those threads (the last owner let go there), that thread is left to end
// by itself. Boost is only named here, not included, so includers do not pay
// for Asio.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace boost::asio {
class io_context;
}

namespace velmora {

// Runs `task` and answers whether it returned; what escapes the task is caught and recorded
// by the guard itself. Called from the runtime's threads, any number at once.
using TaskGuard = std::function<bool(const std::function<void()>& task)>;

// Starts a thread running `body`; throws std::system_error when the system has none to give.
// A seam for tests; the runtime's default is std::thread's own constructor.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

class TaskRuntime {
 public:
  // `threads` event-loop threads (at least one); `guard` must not be empty. `start_thread`
  // starts the blocking tasks' threads (empty: std::thread).
  explicit TaskRuntime(TaskGuard guard, std::size_t threads = 2, ThreadStarter start_thread = {});
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  ~TaskRuntime();

  // Runs `task` soon on an event-loop thread; for short work that never blocks.
  void post(std::function<void()> task);

  // Runs `pass` at once on an event-loop thread, then again `period` after
  // each pass has ended, until a pass returns false or the runtime stops.
  void run_periodically(std::chrono::nanoseconds period, std::function<bool()> pass);

  // Runs `task` once on an event-loop thread when `delay` has passed; dropped
  // when the runtime stops first. For short work that never blocks.
  void run_after(std::chrono::nanoseconds delay, std::function<void()> task);

  // Runs `task` on a thread of its own. Whatever the task captured is let go
  // before the task counts as ended. When no thread can be started (the process or
  // the system is out of them) it throws std::system_error, after the threads of
  // ended tasks were joined, and nothing of the task stays counted.
  void spawn_blocking(std::function<void()> task);

  // Waits until no blocking task runs (tasks started meanwhile included) and
  // joins their threads; false when `timeout` passed first.
  bool wait_blocking_idle(std::chrono::nanoseconds timeout);

  // Blocking tasks started and not yet ended.
  std::size_t blocking_count() const;

  // The event loop itself, for asynchronous I/O. Handlers run on its
  // threads and must not block; it stops with the runtime, and whatever is
  // still pending on it is dropped then.
  boost::asio::io_context& event_loop();

 private:
  struct State;
  struct EndMark;
  std::shared_ptr<State> state_;
};

}  // namespace velmora
