/*
 * Makes the private folder, opens the lock file in it and takes the flock, stopping at the first
 * step that fails with a refusal that carries the reason.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/folders.h"
#include "platform/local_endpoint.h"

namespace velmora {

std::expected<InstanceLock, InstanceLockRefusal> InstanceLock::take(
    const std::filesystem::path& data_folder) {
  if (auto made = create_private_folder(data_folder); !made)
    return std::unexpected(InstanceLockRefusal{false, std::move(made.error())});
  const std::filesystem::path path = data_folder / instance_lock_name;
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd)
    return std::unexpected(InstanceLockRefusal{
        false, fmt::format("Couldn't open {}: {}", path.string(), os_error_text(errno))});
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Building the message makes calls that may change errno, so it is saved first. Only
    // EWOULDBLOCK, from LOCK_NB, means that another holder has the lock.
    const int error = errno;
    return std::unexpected(InstanceLockRefusal{
        error == EWOULDBLOCK,
        fmt::format("Couldn't lock {}: {}", path.string(), os_error_text(error))});
  }
  return InstanceLock(std::move(fd));
}

}  // namespace velmora
