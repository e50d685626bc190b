/*
 * Runs queued tasks on threads that add() starts one at a time, all looping in work() over a
 * queue, a closed flag and the first failure kept under one mutex. finish() closes the queue, runs
 * the same loop on the caller's thread, then joins and rethrows.
 */
#include "core/worker_threads.h"

#include <algorithm>
#include <utility>

namespace velmora {

std::size_t cores_beside_caller() {
  // hardware_concurrency() may return 0 when the count is unknown; raising it to 1 first gives 0
  // instead of wrapping to a huge unsigned number.
  return std::max(std::thread::hardware_concurrency(), 1u) - 1;
}

WorkerThreads::WorkerThreads(std::size_t max_threads, ThreadStarter start_thread)
    : max_threads_(max_threads), start_thread_(std::move(start_thread)) {
  threads_.reserve(max_threads_);
}

WorkerThreads::~WorkerThreads() {
  {
    std::lock_guard lock(mutex_);
    tasks_.clear();
  }
  stop_and_join();
}

void WorkerThreads::add(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  task_ready_.notify_one();
  if (start_refused_ || threads_.size() == max_threads_) return;
  try {
    auto body = [this] { work(); };
    threads_.push_back(start_thread_ ? start_thread_(body) : std::thread(body));
  } catch (...) {
    // No thread: the task waits for one that started, or for the caller.
    start_refused_ = true;
  }
}

void WorkerThreads::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  task_ready_.notify_all();
  work();
  // work() returns once the queue is empty, while another thread may still be inside its last
  // task; failure_ is final only after the join.
  stop_and_join();
  std::exception_ptr failure;
  {
    std::lock_guard lock(mutex_);
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkerThreads::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    task_ready_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
    if (tasks_.empty()) return;
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      continue;
    }
    lock.lock();
  }
}

void WorkerThreads::stop_and_join() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  task_ready_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
  threads_.clear();
}

}  // namespace velmora
