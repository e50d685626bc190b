#include "shell/page_answered.h"

#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

struct Latch {
  std::mutex mutex;
  std::condition_variable changed;
  bool answered = false;
  bool stopped = false;  // the program is ending
};

// Never destroyed: a task may still wait on it while the process ends.
Latch& latch() {
  static Latch* instance = new Latch;
  return *instance;
}

}  // namespace

void mark_page_answered() {
  Latch& l = latch();
  {
    std::lock_guard lock(l.mutex);
    if (l.answered) return;
    l.answered = true;
  }
  l.changed.notify_all();
}

bool wait_until_page_answered(std::chrono::milliseconds limit) {
  Latch& l = latch();
  std::unique_lock lock(l.mutex);
  l.changed.wait_for(lock, limit, [&l] { return l.answered || l.stopped; });
  return l.answered;
}

void stop_waiting_for_page() {
  Latch& l = latch();
  {
    std::lock_guard lock(l.mutex);
    l.stopped = true;
  }
  l.changed.notify_all();
}

}  // namespace velmora
