// Whole writes with plain system calls, for the log and the crash record: no buffering, no
// allocation, usable from a fatal-signal handler. Files are created with mode 0600. Safe from any
// thread; callers that need ordering between writers bring their own lock.
#pragma once

#include <string_view>

namespace velmora {

// Writes all of `bytes` to `fd`, going on after interrupted or partial writes. False when a write
// fails (errno tells why) or writes nothing.
bool write_all(int fd, std::string_view bytes) noexcept;

// Appends `bytes` to the file at `path` (created when missing) with O_APPEND and, short of a full
// disk, one write: the kernel keeps it whole against other appends to the same file. False when
// the file cannot be opened or the write fails.
bool append_to_file(const char* path, std::string_view bytes) noexcept;

// Writes `bytes` to `temp_path` and renames it over `path`, so readers see the old file or the
// new one, never a part. False (and no temporary file left) when any step fails.
bool replace_file(const char* path, const char* temp_path, std::string_view bytes) noexcept;

}  // namespace velmora
