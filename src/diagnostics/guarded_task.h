// Running a task or a thread's body so that an exception escaping it is recorded like a crash (a
// "crash" line in the log and the crash record, crash_recorder.h) while the program lives on: the
// thread goes on with its next task, or ends normally. Thread cancellation unwinding is passed on
// untouched. Safe from any thread.
#pragma once

#include <cxxabi.h>

#include <functional>
#include <utility>

#include "diagnostics/crash_recorder.h"

namespace velmora {

// Runs `task`; true when it returned, false when an exception escaped it and was recorded.
template <class Task>
bool run_guarded(Task&& task, CrashRecorder& recorder = crash_recorder()) {
  try {
    std::invoke(std::forward<Task>(task));
    return true;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    record_current_exception(recorder);
    return false;
  }
}

// `task` wrapped for posting to a task runtime or starting a thread with.
template <class Task>
auto guarded(Task task) {
  return [task = std::move(task)]() mutable { run_guarded(task); };
}

}  // namespace velmora
