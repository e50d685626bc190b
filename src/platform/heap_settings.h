#pragma once
// How the C library's heap grows and gives memory back, set once at the start of the program
// (and of the benchmarks that stand for a part of it). Call early, before the set-up's work.

namespace velmora {

// A reply of every download (megabytes of JSON) is made now and then and dropped at once: a
// fixed mapping threshold keeps such buffers in mappings of their own, given back when freed,
// instead of letting the allocator raise it and keep the heap at its high-water mark. The store
// is read on several threads, each filling a heap of its own: a heap that grows by a few
// megabytes at a time instead of page by page spares thousands of protection changes, each of
// which stalls the other threads' page faults (untouched growth costs no memory).
void apply_heap_settings() noexcept;

}  // namespace velmora
