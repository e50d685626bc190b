// CrashRecorder writes, reads and removes the crash record of one log's data folder. Recording a
// crash writes the crash line to the log at level "crash" (never waiting for the log's lock) and
// then replaces crash.json (crash_record.h); without a data folder it writes neither. Nothing in it
// fails visibly. Any thread may call it at any time, also while other threads work; the record file
// is replaced whole (written aside, then renamed) without a lock.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/clock.h"
#include "core/guarded_task.h"
#include "core/task_runtime.h"
#include "diagnostics/crash_record.h"
#include "diagnostics/program_log.h"

namespace velmora {

// The message of a crash from a thrown value: the text of a std::exception, a C string or a
// std::string; "panic" for anything else and for no exception at all.
std::string crash_message(std::exception_ptr error);

class CrashRecorder {
 public:
  // `log` and `clock` must outlive the recorder; the data folder is the log's.
  CrashRecorder(ProgramLog& log, const Clock& clock);

  // Records a crash of the calling thread, with that thread's stack trace.
  void record(const CrashInfo& info) noexcept;
  // The record, or none when there is none or it does not read as one.
  std::optional<Crash> read() const;
  // Removes the record; a missing one is fine.
  void remove() const noexcept;

  ProgramLog& log() const noexcept { return log_; }
  // Writes into `out` the record's path or, with `temp`, the path the calling thread writes it
  // under before renaming it into place. False without a data folder or when `out` is too small.
  // Async-signal-safe.
  bool record_path(bool temp, FixedBuffer& out) const noexcept;

 private:
  ProgramLog& log_;
  const Clock& clock_;
};

// Room for a record path in a FixedBuffer.
inline constexpr std::size_t crash_path_storage = 4096 + 64;

// The process's recorder over program_log() and the system clock; never destroyed.
CrashRecorder& crash_recorder();

// The process recorder's record().
void write_crash_report(const CrashInfo& info) noexcept;

// Records the exception being handled (std::current_exception(); none: "panic") as a crash of the
// calling thread, with no known place.
void record_current_exception(CrashRecorder& recorder) noexcept;

// run_guarded and make_guarded_runtime (core/guarded_task.h) recording into `recorder` instead of
// the process's escape recorder.
template <class Task>
bool run_guarded(Task&& task, CrashRecorder& recorder) {
  return run_guarded(std::forward<Task>(task),
                     [&recorder]() noexcept { record_current_exception(recorder); });
}
std::shared_ptr<TaskRuntime> make_guarded_runtime(std::size_t threads, CrashRecorder& recorder);

}  // namespace velmora
