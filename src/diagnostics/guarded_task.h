// Running a task or a thread's body so that an exception escaping it is recorded like a crash (a
// "crash" line in the log and the crash record, crash_recorder.h) while the program lives on: the
// thread goes on with its next task, or ends normally. Thread cancellation unwinding is passed on
// untouched. The program's task runtimes run every task this way (make_guarded_runtime). Safe
// from any thread.
#pragma once

#include <cxxabi.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/task_runtime.h"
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

// What a download or a request that failed this way tells the user; the crash record holds the
// details.
inline constexpr std::string_view internal_error_sentence =
    "Velmora ran into an internal error. Try again.";

// A task runtime whose every task, periodic pass and blocking task runs through run_guarded.
inline std::shared_ptr<TaskRuntime> make_guarded_runtime(
    std::size_t threads = 2, CrashRecorder& recorder = crash_recorder()) {
  return std::make_shared<TaskRuntime>(
      [&recorder](const std::function<void()>& task) { return run_guarded(task, recorder); },
      threads);
}

}  // namespace velmora
