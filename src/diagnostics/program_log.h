// The program log: velmora.log in the data folder, one line per entry
// ("2024-05-01T09:30:00Z [info] text"), its text scrubbed (log_scrub.h) and flattened to one
// line, always valid UTF-8. Once the file is larger than 1 MiB it becomes velmora.log.old
// (replacing the older one) before the next line is written. The current file stays open between
// lines, so a process that has run out of descriptors still logs; before each line the log checks
// that its open file is still the one at velmora.log and opens that afresh when not, so other
// programs may read, move or delete both files at any time. One stat of the path per line does
// both checks. The log never fails its caller: a
// line that cannot be written is lost without a word.
//
// A ProgramLog writes nothing until its folder is set; the folder is set once and never changes.
// The process's log, program_log(), holds the log folder cell that the crash record and problem
// reports read too. Any thread may write: one lock serialises the size check, the rotation and the
// append, so lines never interleave. The crash path (try_lock) never waits: when the lock is held,
// by another thread or by the crashing thread itself, its line is appended without the lock in one
// O_APPEND write, which the kernel keeps whole, and rotation waits for the next ordinary line.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/log.h"

namespace velmora {

inline constexpr std::string_view log_file_name = "velmora.log";
inline constexpr std::string_view old_log_file_name = "velmora.log.old";
// A file of exactly this size still takes the next line; one byte more and it is rotated.
inline constexpr std::uintmax_t log_rotate_above = 1'048'576;

class ProgramLog {
 public:
  // `clock` stamps the lines and must outlive the log.
  explicit ProgramLog(const Clock& clock = system_clock());
  ~ProgramLog();
  ProgramLog(const ProgramLog&) = delete;
  ProgramLog& operator=(const ProgramLog&) = delete;

  // Records the folder the files live in; false, and the first folder kept, when one was set.
  bool set_folder(std::filesystem::path folder);
  // The folder, or nullptr while unset. The pointee never changes once set.
  const std::filesystem::path* folder() const noexcept;

  // Appends one line at `level` ("info", "error", "crash"). With try_lock the lock is tried once
  // and, when held, the line is appended without it.
  void write(std::string_view level, std::string_view text, bool try_lock = false) noexcept;
  // "Velmora 1.1.1 started on " and the system's version text, at level info.
  void write_start_line(std::string_view system_version) noexcept;
  // Appends a finished line (scrubbed, ending in its only line feed) without the lock and without
  // rotating. Async-signal-safe; for the fatal-signal path.
  void append_line_unlocked(std::string_view line) const noexcept;

  // A sink for set_log_sink, so the lower layers' log_line calls land in this log.
  LogSink sink();

 private:
  struct Files {
    std::filesystem::path folder;
    std::string current;  // velmora.log
    std::string old;      // velmora.log.old
  };
  // Takes the lock; false when try_once finds it held or this thread already holds it.
  bool lock(bool try_once) noexcept;
  void unlock() noexcept;
  // The open velmora.log, after rotating a full one, reopened when the file at its path is
  // another or gone; -1 when none could be opened. Under the lock.
  int current_file(const Files& files) noexcept;
  std::string format_line(std::string_view level, std::string_view text) const;

  const Clock& clock_;
  std::unique_ptr<Files> files_storage_;
  std::atomic<const Files*> files_{nullptr};
  std::mutex set_mutex_;
  std::mutex mutex_;
  // The thread id holding mutex_, 0 when none; lets a crash on that thread see its own lock.
  std::atomic<pid_t> owner_{0};
  // The descriptor of the open file. Once set its number never changes (a reopened file takes
  // it over with dup2), so the crash path may write to it without the lock.
  std::atomic<int> file_{-1};
  // The device and inode of the open file, taken when it was opened. Under mutex_.
  dev_t held_device_ = 0;
  ino_t held_inode_ = 0;
};

// The process's log, stamped by the system clock; never destroyed, so a crash during exit can
// still write.
ProgramLog& program_log();

// The log's folder cell: set once by set-up to the data folder, before the first line of a run.
// False, and the first folder kept, when it was set already.
bool set_log_folder(std::filesystem::path folder);
std::optional<std::filesystem::path> log_folder();

// Writes to program_log(); a no-op while the log folder cell is empty.
void write_log_line(std::string_view level, std::string_view text, bool try_lock = false) noexcept;

}  // namespace velmora
