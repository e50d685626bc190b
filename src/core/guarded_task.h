// Running a task or a thread's body so that an exception escaping it is recorded while the
// program lives on: the thread goes on with its next task, or ends normally. Thread cancellation
// unwinding is passed on untouched. The program's task runtimes run every task this way
// (make_guarded_runtime).
//
// What records an escaped exception is the process's escape recorder. The program installs its
// crash recorder there at start (install_crash_hook, diagnostics/crash_hook.h), so the exception
// becomes a "crash" line in the log and the crash record; until one is installed an escaped
// exception is dropped. Safe from any thread.
#pragma once

#include <cxxabi.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "core/task_runtime.h"

namespace velmora {

// Records the exception being handled (std::current_exception()); called inside the handler.
using EscapeRecorder = void (*)() noexcept;

// Installs the process's escape recorder; none drops escaped exceptions.
void set_escape_recorder(EscapeRecorder recorder) noexcept;

// Hands the exception being handled to the installed escape recorder, if there is one.
void record_escaped_exception() noexcept;

// Runs `task`; true when it returned, false when an exception escaped it and `record` (called
// inside the handler) recorded it.
template <class Task, class Record>
bool run_guarded(Task&& task, Record&& record) {
  try {
    std::invoke(std::forward<Task>(task));
    return true;
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    std::invoke(record);
    return false;
  }
}

// Runs `task`, recording what escapes it with the process's escape recorder.
template <class Task>
bool run_guarded(Task&& task) {
  return run_guarded(std::forward<Task>(task), record_escaped_exception);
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
inline std::shared_ptr<TaskRuntime> make_guarded_runtime(std::size_t threads = 2) {
  return std::make_shared<TaskRuntime>(
      [](const std::function<void()>& task) { return run_guarded(task); }, threads);
}

}  // namespace velmora
