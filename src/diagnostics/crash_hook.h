// The crash hook: when the program is about to die of an internal error, it records the crash
// (crash_recorder.h) before the usual ending goes on.
//
// - std::terminate (an exception escaping a thread or a noexcept function, or a direct call):
//   records the exception's message, then calls the terminate handler installed before.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: records "fatal signal NAME" with what can be
//   written without allocating (static buffers and plain system calls; no clock object, no JSON
//   writer), then hands the signal to the handler installed before, and ends the process with the
//   signal's default action. The installing thread gets an alternate signal stack, so that a
//   stack overflow there is recorded too.
//
// The same recorder records the exceptions that escape guarded tasks (core/guarded_task.h), which
// the program survives.
//
// One fatal crash is recorded per process: a crash on a second thread meanwhile waits (at most two
// seconds) for the first record instead of cutting it short, and the SIGABRT that follows a
// recorded terminate adds nothing. Install once, at start, before any other thread exists;
// later calls do nothing.
#pragma once

#include "diagnostics/crash_recorder.h"

namespace velmora {

void install_crash_hook(CrashRecorder& recorder = crash_recorder());

}  // namespace velmora
