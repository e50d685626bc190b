#pragma once
// For the start-up benchmark: when VELMORA_STARTUP_TRACE names a file, the first time each moment
// of a start happens ("window-shown", "first-call-answered", "table-drawn", and the steps on the
// way: "main", "toolkit-ready", "page-loading", "store-read", "set-up-done", "page-asked", ...)
// one line "<moment> <ms>" is appended, the time read from the monotonic clock, which the
// benchmark compares with its own. Without the variable nothing is written. Any thread.

#include <string_view>

namespace velmora {

void trace_startup_moment(std::string_view moment);

// Whether the trace is on, for what only the benchmark needs.
bool startup_trace_enabled();

}  // namespace velmora
