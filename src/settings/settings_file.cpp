#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/unicode.h"
#include "settings/settings_json.h"

namespace velmora {
namespace {

std::string system_message(int error) {
  return std::generic_category().message(error);
}

// Closes the descriptor when it goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now; false with errno set when the close reports a failed write.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// The whole file, or the system's message. Reads one byte more than `limit` at most, so that
// a file that grew after its size was asked for, or one whose size the file system doesn't
// know, is still seen to be too big without being read whole.
std::expected<std::string, std::string> read_at_most(const std::filesystem::path& path,
                                                     std::size_t limit) {
  // O_NONBLOCK: opening a pipe chosen by mistake must not wait for a writer.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(system_message(errno));
  std::string text(limit + 1, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + size, text.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_message(errno));
    }
    size += static_cast<std::size_t>(got);
  }
  text.resize(size);
  return text;
}

}  // namespace

std::expected<Settings, std::string> read_settings_file(const std::filesystem::path& path) {
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  if (!size_error && size > settings_file_max_bytes) {
    return std::unexpected(std::string(settings_file_too_big));
  }
  auto text = read_at_most(path, settings_file_max_bytes);
  if (!text) return std::unexpected(std::move(text.error()));
  if (text->size() > settings_file_max_bytes) {
    return std::unexpected(std::string(settings_file_too_big));
  }
  if (!unicode::is_valid_utf8(*text)) return std::unexpected(std::string(settings_file_not_utf8));
  auto settings = read_settings(*text);
  if (!settings) return std::unexpected(std::string(not_a_settings_file));
  return std::move(*settings);
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     const Settings& settings) {
  const std::string text = write_settings_pretty(settings);
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(system_message(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t put = ::write(file.get(), text.data() + written, text.size() - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_message(errno));
    }
    written += static_cast<std::size_t>(put);
  }
  if (!file.close()) return std::unexpected(system_message(errno));
  return {};
}

}  // namespace velmora
