#pragma once
// The program's local endpoint on Linux: a Unix stream socket that the running program serves
// and that a second start and the browser-extension host connect to, usable by this user and
// root only. Four walls keep other users out: the folder is the session's runtime folder
// ($XDG_RUNTIME_DIR) or a folder of our own under /tmp made 0700 and checked with lstat; the
// socket file is 0600; the server checks every accepted peer's uid (SO_PEERCRED); a client
// checks the server's uid before it sends anything.
//
// Who serves is decided by an exclusive flock on a lock file beside the socket: the holder
// removes a socket file left by a dead instance before it binds, and removes its own socket
// file when it closes, still holding the lock. (Which process is the program's one instance
// is decided earlier, by the lock in the data folder: instance_lock.h.) Everything here is blocking
// system calls on descriptors the caller then owns; any thread. Errors are one sentence with the
// system's message and code.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>

#include "core/unique_fd.h"

namespace velmora {

struct LocalEndpoint {
  std::filesystem::path socket;  // velmora.sock
  std::filesystem::path lock;    // velmora.lock, beside the socket
};

// $XDG_RUNTIME_DIR when it holds an absolute path, else /tmp/velmora-<uid>.
std::filesystem::path local_endpoint_folder();
// velmora.sock and velmora.lock in `folder`.
LocalEndpoint local_endpoint_in(const std::filesystem::path& folder);
// The endpoint in local_endpoint_folder().
LocalEndpoint default_local_endpoint();

// "<the system's message> (os error <code>)".
std::string os_error_text(int error);

// Creates `folder` (and missing parents) with mode 0700 when it is missing, then checks with
// lstat that it is a real folder, not a link, owned by this user and writable by nobody else.
std::expected<void, std::string> prepare_endpoint_folder(const std::filesystem::path& folder);

// Whether a process of uid `peer` may talk to us: the same uid as ours, or root.
bool is_trusted_uid(uid_t peer);
// The uid of the process at the other end of a connected Unix socket.
std::expected<uid_t, std::string> peer_uid(int socket);

// The serving side: the lock held and the socket bound and listening (close-on-exec,
// non-blocking). Removes the socket file when it goes; the socket itself is handed over with
// take_socket().
class LocalListener {
 public:
  // Prepares the folder, takes the lock without waiting (refused while another instance holds
  // it), removes a stale socket file, binds, makes the file 0600 and listens.
  static std::expected<LocalListener, std::string> open(const LocalEndpoint& endpoint);

  LocalListener(LocalListener&&) = default;
  LocalListener& operator=(LocalListener&&) = default;
  ~LocalListener();

  // The listening socket; the listener keeps the lock and the file.
  UniqueFd take_socket() { return std::move(socket_); }

 private:
  LocalListener() = default;

  std::filesystem::path socket_path_;
  UniqueFd lock_;
  UniqueFd socket_;
};

// Connects to the socket at `path` without waiting for a server that is busy (a full backlog
// fails at once) and checks the server's uid. The socket is close-on-exec and non-blocking.
std::expected<UniqueFd, std::string> connect_local_endpoint(const std::filesystem::path& path);

}  // namespace velmora
