#include "core/task_runtime.h"

#include <algorithm>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velmora {
namespace {

namespace asio = boost::asio;

// A pass that runs again `period` after it ends. Its handlers own it, so it
// lives exactly as long as a handler of it is pending.
class PeriodicTask : public std::enable_shared_from_this<PeriodicTask> {
 public:
  PeriodicTask(asio::io_context& io, std::chrono::nanoseconds period, std::function<bool()> pass,
               const TaskGuard& guard)
      : timer_(io), period_(period), pass_(std::move(pass)), guard_(guard) {}

  void run() {
    bool again = true;
    // A pass that failed was recorded by the guard; the next one comes on time.
    guard_([&] { again = pass_(); });
    if (!again) return;
    timer_.expires_after(period_);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
      if (!error) self->run();
    });
  }

 private:
  asio::steady_timer timer_;
  const std::chrono::nanoseconds period_;
  std::function<bool()> pass_;
  const TaskGuard& guard_;  // the runtime's, which outlives every handler
};

// Joins a thread, or lets it go when it is the calling thread itself.
void join_or_release(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace

// Shared with every thread the runtime starts, so that a thread left to end
// by itself never outlives what it touches.
struct TaskRuntime::State {
  struct Blocking {
    std::thread thread;
    bool done = false;
  };

  State(TaskGuard task_guard, ThreadStarter starter)
      : guard(std::move(task_guard)), start_thread(std::move(starter)) {}

  const TaskGuard guard;
  const ThreadStarter start_thread;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{
      asio::make_work_guard(io)};
  std::vector<std::thread> loop_threads;

  mutable std::mutex mutex;
  std::condition_variable idle;
  std::size_t running = 0;
  std::list<Blocking> blocking;

  // Takes the threads of ended tasks out of the list; the caller joins them.
  std::list<Blocking> take_ended() {
    std::list<Blocking> ended;
    for (auto it = blocking.begin(); it != blocking.end();) {
      auto next = std::next(it);
      if (it->done) ended.splice(ended.end(), blocking, it);
      it = next;
    }
    return ended;
  }
};

// Marks a blocking task's entry ended when the task's thread leaves its body; what the task
// captured is let go before (it is declared after the mark).
struct TaskRuntime::EndMark {
  State& state;
  std::list<State::Blocking>::iterator entry;
  ~EndMark() {
    std::lock_guard lock(state.mutex);
    entry->done = true;
    if (--state.running == 0) state.idle.notify_all();
  }
};

TaskRuntime::TaskRuntime(TaskGuard guard, std::size_t threads, ThreadStarter start_thread) {
  if (!guard) throw std::invalid_argument("a task runtime needs a guard");
  if (!start_thread) {
    start_thread = [](std::function<void()> body) { return std::thread(std::move(body)); };
  }
  state_ = std::make_shared<State>(std::move(guard), std::move(start_thread));
  const std::size_t count = std::max<std::size_t>(threads, 1);
  for (std::size_t i = 0; i < count; ++i) {
    state_->loop_threads.emplace_back([state = state_] { state->io.run(); });
  }
}

TaskRuntime::~TaskRuntime() {
  state_->work.reset();
  state_->io.stop();
  for (std::thread& thread : state_->loop_threads)
    join_or_release(thread);

  // A thread that lets the runtime go from inside its own task still marks
  // its entry when the task returns, so that entry stays in the list.
  std::list<State::Blocking> kept;
  for (;;) {
    std::list<State::Blocking> batch;
    {
      std::lock_guard lock(state_->mutex);
      batch.splice(batch.end(), state_->blocking);
    }
    if (batch.empty()) break;
    for (auto it = batch.begin(); it != batch.end();) {
      auto next = std::next(it);
      if (it->thread.get_id() == std::this_thread::get_id()) {
        it->thread.detach();
        kept.splice(kept.end(), batch, it);
      } else if (it->thread.joinable()) {
        it->thread.join();
      }
      it = next;
    }
  }
  std::lock_guard lock(state_->mutex);
  state_->blocking.splice(state_->blocking.end(), kept);
}

void TaskRuntime::post(std::function<void()> task) {
  asio::post(state_->io, [state = state_.get(), task = std::move(task)] { state->guard(task); });
}

void TaskRuntime::run_periodically(std::chrono::nanoseconds period, std::function<bool()> pass) {
  auto task = std::make_shared<PeriodicTask>(state_->io, period, std::move(pass), state_->guard);
  asio::post(state_->io, [task] { task->run(); });
}

void TaskRuntime::run_after(std::chrono::nanoseconds delay, std::function<void()> task) {
  // The handler owns the timer, so the timer lives until it has fired.
  auto timer = std::make_shared<asio::steady_timer>(state_->io, delay);
  timer->async_wait([timer, state = state_.get(),
                     task = std::move(task)](const boost::system::error_code& error) {
    if (!error) state->guard(task);
  });
}

void TaskRuntime::spawn_blocking(std::function<void()> task) {
  std::list<State::Blocking> ended;
  std::exception_ptr not_started;
  {
    std::lock_guard lock(state_->mutex);
    ended = state_->take_ended();
    auto entry = state_->blocking.emplace(state_->blocking.end());
    ++state_->running;
    // The new thread marks its entry under the mutex, which is held here
    // until the entry holds the thread.
    try {
      entry->thread =
          state_->start_thread([state = state_, entry, task = std::move(task)]() mutable {
            // Marked ended also when the thread is unwound past the guard (cancellation).
            const EndMark end{*state, entry};
            auto body = std::move(task);
            state->guard(body);
          });
    } catch (...) {
      // No thread (the system is out of them): nothing of the task stays counted.
      state_->blocking.erase(entry);
      if (--state_->running == 0) state_->idle.notify_all();
      not_started = std::current_exception();
    }
  }
  // Joined before anything is rethrown: a joinable thread must never be destroyed.
  for (State::Blocking& old : ended)
    join_or_release(old.thread);
  if (not_started) std::rethrow_exception(not_started);
}

bool TaskRuntime::wait_blocking_idle(std::chrono::nanoseconds timeout) {
  std::list<State::Blocking> ended;
  bool idle = false;
  {
    std::unique_lock lock(state_->mutex);
    idle = state_->idle.wait_for(lock, timeout, [&] { return state_->running == 0; });
    ended = state_->take_ended();
  }
  for (State::Blocking& old : ended)
    join_or_release(old.thread);
  return idle;
}

std::size_t TaskRuntime::blocking_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

asio::io_context& TaskRuntime::event_loop() {
  return state_->io;
}

}  // namespace velmora
