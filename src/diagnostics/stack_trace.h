// The calling thread's stack as the C library renders it: one frame a line,
// "binary(symbol+offset)[address]" (the symbol only where the binary exports it), innermost
// frame first. Async-signal-safe as far as the C library's unwinder is: nothing is allocated, and
// prepare_stack_trace() loads the unwinder ahead so that a capture in a signal handler need not.
#pragma once

#include "diagnostics/fixed_buffer.h"

namespace velmora {

void prepare_stack_trace() noexcept;

// Appends the trace without its last line feed, leaving out the innermost `skip` frames besides
// this function's own.
void capture_stack_trace(FixedBuffer& out, int skip) noexcept;

}  // namespace velmora
