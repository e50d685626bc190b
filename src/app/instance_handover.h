#pragma once
// A start that finds Velmora already running hands it the command line's work and ends, as a
// second start: its link as an `add` (the reply's console text printed, its exit code kept),
// or a plain `show`. Two ways get here: the pipe answered at once (phase one of run_app), or
// this start lost the single-instance lock to a start that is still setting up. The holder
// listens on the pipe from the moment it holds the lock (app/setup.h), so such a start gets in
// at once and its request waits there, answered when the holder serves; the short wait below
// only covers the moment between the two, and a holder without a pipe. Console lines go to standard
// output (a reply) or standard error (no usable answer). Start-up thread only: it blocks on the
// runtime's futures.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/task_runtime.h"
#include "ipc/wire/to_app.h"

namespace velmora {

// How long a start that lost the lock waits for the holder's pipe, and how often it tries.
struct HandoverTimings {
  std::chrono::milliseconds holder_wait{10'000};
  std::chrono::milliseconds try_pause{100};
};

// One console line for whoever started the program, flushed at once.
void print_line(std::FILE* stream, std::string_view text);

// The exit code when the running instance took the work or answered it; none when nobody
// listens on the pipe (the link is left for this start to run itself).
std::optional<int> hand_over_to_running_instance(TaskRuntime& runtime,
                                                 const std::optional<ipc::Add>& link);

// For a start that did not get the single-instance lock: tries the pipe until the holder
// answers or `timings.holder_wait` has passed; then prints that nobody answered and gives 1.
int hand_over_to_lock_holder(TaskRuntime& runtime, const std::optional<ipc::Add>& link,
                             HandoverTimings timings = {});

}  // namespace velmora
