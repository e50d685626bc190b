#include "diagnostics/program_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "core/unicode.h"
#include "diagnostics/log_format.h"
#include "diagnostics/log_scrub.h"
#include "diagnostics/program_version.h"
#include "diagnostics/raw_file.h"

namespace velmora {

ProgramLog::ProgramLog(const Clock& clock) : clock_(clock) {}

ProgramLog::~ProgramLog() {
  if (const int fd = file_.load(); fd >= 0) ::close(fd);
}

bool ProgramLog::set_folder(std::filesystem::path folder) {
  std::lock_guard lock(set_mutex_);
  if (files_storage_) return false;
  auto files = std::make_unique<Files>();
  files->current = (folder / log_file_name).string();
  files->old = (folder / old_log_file_name).string();
  files->folder = std::move(folder);
  files_storage_ = std::move(files);
  files_.store(files_storage_.get(), std::memory_order_release);
  return true;
}

const std::filesystem::path* ProgramLog::folder() const noexcept {
  const Files* files = files_.load(std::memory_order_acquire);
  return files ? &files->folder : nullptr;
}

bool ProgramLog::lock(bool try_once) noexcept {
  const pid_t self = gettid();
  if (owner_.load(std::memory_order_relaxed) == self) return false;
  if (try_once) {
    if (!mutex_.try_lock()) return false;
  } else {
    mutex_.lock();
  }
  owner_.store(self, std::memory_order_relaxed);
  return true;
}

void ProgramLog::unlock() noexcept {
  owner_.store(0, std::memory_order_relaxed);
  mutex_.unlock();
}

int ProgramLog::current_file(const Files& files) noexcept {
  // One stat of the path per line serves both the size check and the check that the open file is
  // still the one there; the open file's identity is taken when it is opened.
  struct stat at_path {};
  bool there = ::stat(files.current.c_str(), &at_path) == 0;
  if (there && static_cast<std::uintmax_t>(at_path.st_size) > log_rotate_above) {
    // A rename that fails keeps the full file in use rather than losing lines.
    there = std::rename(files.current.c_str(), files.old.c_str()) != 0;
  }
  const int open_fd = file_.load(std::memory_order_relaxed);
  if (open_fd >= 0 && there && at_path.st_dev == held_device_ && at_path.st_ino == held_inode_)
    return open_fd;
  const int fresh = ::open(files.current.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // Out of descriptors: the file held so far is better than none.
  if (fresh < 0) return open_fd;
  struct stat opened {};
  ::fstat(fresh, &opened);
  held_device_ = opened.st_dev;
  held_inode_ = opened.st_ino;
  if (open_fd < 0) {
    file_.store(fresh, std::memory_order_release);
    return fresh;
  }
  ::dup3(fresh, open_fd, O_CLOEXEC);
  ::close(fresh);
  return open_fd;
}

std::string ProgramLog::format_line(std::string_view level, std::string_view text) const {
  std::string flat = unicode::decode_utf8_lossy(scrub_log_text(text));
  flatten_line_breaks(flat);
  std::string line;
  line.reserve(log_time_size + level.size() + flat.size() + 5);
  append_log_line(line, clock_.now_unix_ms(), level, flat);
  return line;
}

void ProgramLog::write(std::string_view level, std::string_view text, bool try_lock) noexcept {
  const Files* files = files_.load(std::memory_order_acquire);
  if (files == nullptr) return;
  try {
    if (!lock(try_lock)) {
      // Only the crash path gets here (or a line written from inside this very log): never wait.
      append_line_unlocked(format_line(level, text));
      return;
    }
    struct Unlock {
      ProgramLog& log;
      ~Unlock() { log.unlock(); }
    } unlock_at_end{*this};
    const std::string line = format_line(level, text);
    if (const int fd = current_file(*files); fd >= 0) {
      write_all(fd, line);
    }
  } catch (...) {
    // Out of memory or a failing clock: the line is lost, the caller goes on.
  }
}

void ProgramLog::write_start_line(std::string_view system_version) noexcept {
  try {
    std::string text = "Velmora ";
    text.append(program_version()).append(" started on ").append(system_version);
    write("info", text);
  } catch (...) {
  }
}

void ProgramLog::append_line_unlocked(std::string_view line) const noexcept {
  const Files* files = files_.load(std::memory_order_acquire);
  if (files == nullptr) return;
  if (append_to_file(files->current.c_str(), line)) return;
  // Out of descriptors, perhaps: the file held open still takes the line.
  if (const int fd = file_.load(std::memory_order_acquire); fd >= 0) write_all(fd, line);
}

LogSink ProgramLog::sink() {
  return [this](LogLevel level, std::string_view text) { write(log_level_name(level), text); };
}

ProgramLog& program_log() {
  static ProgramLog* const log = new ProgramLog(system_clock());
  return *log;
}

bool set_log_folder(std::filesystem::path folder) {
  return program_log().set_folder(std::move(folder));
}

std::optional<std::filesystem::path> log_folder() {
  const std::filesystem::path* folder = program_log().folder();
  if (folder == nullptr) return std::nullopt;
  return *folder;
}

void write_log_line(std::string_view level, std::string_view text, bool try_lock) noexcept {
  program_log().write(level, text, try_lock);
}

}  // namespace velmora
