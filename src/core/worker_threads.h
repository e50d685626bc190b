#pragma once
// WorkerThreads: spreads tasks handed in one after another over up to `max_threads` threads of
// its own, started as the tasks come, while the caller goes on producing them; finish() then
// lends the caller's thread to what is left and returns once every task has run. Tasks run in
// no set order and at the same time: each must touch only what is its own (its own slot for a
// result), and the caller puts the results in order afterwards.
//
// Threads may be refused (the system has none to give): a start that fails is not tried again
// and the tasks wait for the threads that did start, or for the caller in finish(); with no
// thread at all every task runs on the caller. What escapes a task ends that task alone and is
// rethrown by finish() once every thread is joined. The destructor drops the tasks not yet
// begun and joins every thread, so an owner unwound by an exception leaves none running.
//
// add() and finish() belong to the owner's thread; the tasks run on any.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/task_runtime.h"

namespace velmora {

// How many threads beside the caller's the machine's cores can keep busy: one for each other core.
std::size_t cores_beside_caller();

class WorkerThreads {
 public:
  // `start_thread` starts each thread (empty: std::thread).
  explicit WorkerThreads(std::size_t max_threads, ThreadStarter start_thread = {});
  ~WorkerThreads();
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;

  // Queues `task` and starts one more thread while fewer than the most have started.
  void add(std::function<void()> task);

  // Runs the queued tasks on the caller's thread beside the workers, waits for every task,
  // joins the threads, then rethrows the first exception a task let escape. Call once.
  void finish();

 private:
  // Takes tasks until the queue is closed and empty; on the workers and, in finish(), the caller.
  void work();
  void stop_and_join();

  const std::size_t max_threads_;
  const ThreadStarter start_thread_;
  bool start_refused_ = false;
  std::vector<std::thread> threads_;  // capacity max_threads_, so a started thread is always kept

  std::mutex mutex_;
  std::condition_variable task_ready_;
  std::deque<std::function<void()>> tasks_;  // under mutex_
  bool closed_ = false;                      // under mutex_: no task comes any more
  std::exception_ptr failure_;               // under mutex_: the first that escaped a task
};

}  // namespace velmora
