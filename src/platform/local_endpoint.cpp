/*
 * Serves and reaches a Unix stream socket that sits beside a lock file. The serving path checks
 * the folder, takes the lock, clears the old socket file, then binds, sets the mode and listens;
 * the order matters, because the unlink is only right for the holder of the lock. The connecting
 * path makes a socket of the same kind and looks at the server's uid before handing the descriptor
 * out.
 */
#include "platform/local_endpoint.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/folders.h"

namespace velmora {
namespace {

constexpr const char* socket_name = "velmora.sock";
constexpr const char* lock_name = "velmora.lock";

std::string failure(std::string_view what, const std::filesystem::path& path, int error) {
  return fmt::format("{} {}: {}", what, path.string(), os_error_text(error));
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating null must fit too: sun_path has 108 bytes on Linux, so a path of 107 bytes
  // passes and one of 108 is refused.
  if (text.size() >= sizeof address.sun_path)
    return std::unexpected(fmt::format("The socket path is too long: {}", text));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::expected<UniqueFd, std::string> new_socket(const std::filesystem::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(failure("Couldn't make a socket for", path, errno));
  return fd;
}

}  // namespace

std::filesystem::path local_endpoint_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value falls through to the folder under /tmp, whose name carries
  // the uid so that users don't share one.
  if (runtime && std::filesystem::path(runtime).is_absolute()) return runtime;
  return fmt::format("/tmp/velmora-{}", ::geteuid());
}

LocalEndpoint local_endpoint_in(const std::filesystem::path& folder) {
  return LocalEndpoint{folder / socket_name, folder / lock_name};
}

LocalEndpoint default_local_endpoint() {
  return local_endpoint_in(local_endpoint_folder());
}

std::string os_error_text(int error) {
  return fmt::format("{} (os error {})", std::system_category().message(error), error);
}

std::expected<void, std::string> prepare_endpoint_folder(const std::filesystem::path& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    if (errno != ENOENT) return std::unexpected(failure("Couldn't look at", folder, errno));
    if (auto made = create_private_folder(folder); !made) return made;
    // Looks again after creating, so the checks below run on what is at the path now.
    if (::lstat(folder.c_str(), &info) != 0)
      return std::unexpected(failure("Couldn't look at", folder, errno));
  }
  // lstat doesn't follow links, so a link to a folder fails here as well.
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(fmt::format("{} is not a real folder", folder.string()));
  if (info.st_uid != ::geteuid())
    return std::unexpected(
        fmt::format("{} belongs to another user (uid {})", folder.string(), info.st_uid));
  // Others who may write there could replace the socket under us.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return std::unexpected(fmt::format("{} can be changed by other users", folder.string()));
  return {};
}

bool is_trusted_uid(uid_t peer) {
  return peer == ::geteuid() || peer == 0;
}

std::expected<uid_t, std::string> peer_uid(int socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
    return std::unexpected(
        fmt::format("Couldn't learn who is at the other end: {}", os_error_text(errno)));
  return credentials.uid;
}

std::expected<LocalListener, std::string> LocalListener::open(const LocalEndpoint& endpoint) {
  if (auto ready = prepare_endpoint_folder(endpoint.socket.parent_path()); !ready)
    return std::unexpected(std::move(ready.error()));
  // The address is checked before the lock is taken, so a path that is too long touches neither
  // the lock nor an existing socket file.
  auto address = socket_address(endpoint.socket);
  if (!address) return std::unexpected(std::move(address.error()));

  LocalListener listener;
  listener.lock_.reset(
      ::open(endpoint.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!listener.lock_) return std::unexpected(failure("Couldn't open", endpoint.lock, errno));
  if (::flock(listener.lock_.get(), LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    listener.lock_.reset();
    if (error == EWOULDBLOCK)
      return std::unexpected(failure("Another instance holds", endpoint.lock, error));
    return std::unexpected(failure("Couldn't lock", endpoint.lock, error));
  }
  // Holding the lock, whatever is left at the socket's path belongs to a dead instance.
  listener.socket_path_ = endpoint.socket;
  // A missing file is the usual case after an orderly exit and no error. From here on a failed
  // step returns through the destructor, which removes the socket file again.
  if (::unlink(endpoint.socket.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(failure("Couldn't remove the old socket", endpoint.socket, errno));

  auto socket = new_socket(endpoint.socket);
  if (!socket) return std::unexpected(std::move(socket.error()));
  listener.socket_ = std::move(*socket);
  const auto* raw = reinterpret_cast<const sockaddr*>(&*address);
  if (::bind(listener.socket_.get(), raw, sizeof *address) != 0)
    return std::unexpected(failure("Couldn't bind", endpoint.socket, errno));
  // Nobody can connect until listen() below, so the mode is narrowed while the socket is still
  // closed to clients.
  if (::chmod(endpoint.socket.c_str(), 0600) != 0)
    return std::unexpected(failure("Couldn't protect", endpoint.socket, errno));
  if (::listen(listener.socket_.get(), SOMAXCONN) != 0)
    return std::unexpected(failure("Couldn't listen on", endpoint.socket, errno));
  return listener;
}

LocalListener::~LocalListener() {
  // Without the lock the file at the path may be another instance's, so it stays. This body runs
  // before the members are destroyed, so the lock is still held during the unlink.
  if (lock_ && !socket_path_.empty()) ::unlink(socket_path_.c_str());
}

std::expected<UniqueFd, std::string> connect_local_endpoint(const std::filesystem::path& path) {
  auto address = socket_address(path);
  if (!address) return std::unexpected(std::move(address.error()));
  auto socket = new_socket(path);
  if (!socket) return socket;
  const auto* raw = reinterpret_cast<const sockaddr*>(&*address);
  if (::connect(socket->get(), raw, sizeof *address) != 0)
    return std::unexpected(failure("Couldn't connect to", path, errno));
  auto uid = peer_uid(socket->get());
  if (!uid) return std::unexpected(std::move(uid.error()));
  // The uid is looked at before the descriptor is returned, so a caller can't send anything to a
  // server of another user; root passes.
  if (!is_trusted_uid(*uid))
    return std::unexpected(
        fmt::format("{} is served by another user (uid {})", path.string(), *uid));
  return socket;
}

}  // namespace velmora
