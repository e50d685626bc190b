/*
 * Keeps the process's escape recorder in an atomic pointer, so one thread may install it while
 * another records.
 */
#include "core/guarded_task.h"

#include <atomic>

namespace velmora {
namespace {

std::atomic<EscapeRecorder> escape_recorder{nullptr};

}  // namespace

void set_escape_recorder(EscapeRecorder recorder) noexcept {
  escape_recorder.store(recorder);
}

void record_escaped_exception() noexcept {
  // Loaded once, so the pointer tested is the one called.
  if (EscapeRecorder recorder = escape_recorder.load()) recorder();
}

}  // namespace velmora
