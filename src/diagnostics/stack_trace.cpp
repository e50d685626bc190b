/*
 * Captures the calling thread's frames into a fixed array, lets the C library render them into an
 * in-memory file and copies that text to the caller's buffer in chunks. The detour through a
 * descriptor is there because backtrace_symbols_fd, unlike backtrace_symbols, doesn't call malloc.
 */
#include "diagnostics/stack_trace.h"

#include <execinfo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace velmora {
namespace {

constexpr int max_frames = 64;

void append_hex(FixedBuffer& out, std::uintptr_t value) {
  // Two digits per byte plus "0x", filled from the back: 42 is stored as 'a', '2', 'x', '0' and
  // reads "0x2a". The do loop gives zero its one digit.
  char digits[2 + 2 * sizeof value];
  std::size_t n = sizeof digits;
  do {
    digits[--n] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  digits[--n] = 'x';
  digits[--n] = '0';
  out.append(std::string_view(digits + n, sizeof digits - n));
}

// Without a memory file to render into, the bare addresses are the best there is.
void append_addresses(FixedBuffer& out, void* const* frames, int count) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.push_back('\n');
    append_hex(out, reinterpret_cast<std::uintptr_t>(frames[i]));
  }
}

}  // namespace

void prepare_stack_trace() noexcept {
  void* frame = nullptr;
  ::backtrace(&frame, 1);
}

void capture_stack_trace(FixedBuffer& out, int skip) noexcept {
  void* frames[max_frames];
  const int captured = ::backtrace(frames, max_frames);
  // The extra one is this function's own frame. Capping at `captured` keeps the count from going
  // negative: 10 frames with skip 1 leave 8, and 3 frames with skip 5 leave none.
  const int first = std::min(captured, std::max(skip, 0) + 1);
  void* const* kept = frames + first;
  const int count = captured - first;

  const int fd = ::memfd_create("velmora-trace", MFD_CLOEXEC);
  if (fd < 0) {
    append_addresses(out, kept, count);
    return;
  }
  ::backtrace_symbols_fd(kept, count, fd);
  char chunk[4096];
  bool pending_newline = false;
  for (off_t offset = 0;;) {
    // pread takes its own offset, since rendering has left the file position at the end.
    const ssize_t n = ::pread(fd, chunk, sizeof chunk, offset);
    if (n <= 0) break;
    offset += n;
    std::string_view text(chunk, static_cast<std::size_t>(n));
    // Hold back a final line feed until more text follows it.
    if (pending_newline) out.push_back('\n');
    pending_newline = text.ends_with('\n');
    if (pending_newline) text.remove_suffix(1);
    out.append(text);
  }
  ::close(fd);
}

}  // namespace velmora
