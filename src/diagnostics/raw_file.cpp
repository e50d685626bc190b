/*
 * Both file functions open a descriptor, pass the bytes through write_all and count the close in
 * the result, so an error that only shows up at close still gives false.
 */
#include "diagnostics/raw_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace velmora {
namespace {

constexpr mode_t private_file = 0600;

}  // namespace

bool write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // An interrupted call wrote nothing, so the same bytes are tried again.
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too; retrying it could loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool append_to_file(const char* path, std::string_view bytes) noexcept {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, private_file);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes);
  return ::close(fd) == 0 && written;
}

bool replace_file(const char* path, const char* temp_path, std::string_view bytes) noexcept {
  // O_TRUNC drops what an earlier, interrupted run may have left under this name.
  const int fd = ::open(temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, private_file);
  if (fd < 0) return false;
  const bool written = write_all(fd, bytes);
  if (::close(fd) == 0 && written && std::rename(temp_path, path) == 0) return true;
  ::unlink(temp_path);
  return false;
}

}  // namespace velmora
