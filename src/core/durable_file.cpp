/*
 * Forces a file and its folder entry onto the disk by opening each path and calling fsync on it.
 * The file goes first, and its failure leaves the folder untouched.
 */
#include "core/durable_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/system_message.h"
#include "core/unique_fd.h"

namespace velmora {
namespace {

std::expected<void, std::string> sync_path(const std::filesystem::path& path, int flags) {
  UniqueFd fd(::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(system_message(errno));
  // A signal can interrupt fsync, so EINTR means another try, not a failure.
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return std::unexpected(system_message(errno));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> sync_file_and_folder(const std::filesystem::path& file) {
  if (auto synced = sync_path(file, 0); !synced) return synced;
  return sync_folder_entry(file);
}

std::expected<void, std::string> sync_folder_entry(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  // A bare file name such as "a.bin" has an empty parent path, which stands for the current
  // folder.
  return sync_path(folder.empty() ? std::filesystem::path(".") : folder, O_DIRECTORY);
}

}  // namespace velmora
