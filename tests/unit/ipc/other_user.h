#pragma once
// Runs a piece of a test as another user: a child process that drops root for uid and gid
// 65534 (nobody) and runs `body`, whose result becomes the child's exit code (90 when it could
// not change its user). The body runs after fork() in a process that may have had threads, so
// it must use only plain system calls (no allocation, no locks): prepare every byte and
// address before. For tests run as root.

#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

inline constexpr uid_t other_uid = 65534;

// The child's process id; it runs on while the caller goes on.
template <class Body>
pid_t start_as_other_user(const Body& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(other_uid, other_uid, other_uid) != 0 ||
        ::setresuid(other_uid, other_uid, other_uid) != 0)
      ::_exit(90);
    ::_exit(body());
  }
  return pid;
}

// The child's exit code; -1 when it did not exit by itself.
inline int wait_for_child(pid_t pid) {
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

template <class Body>
int run_as_other_user(const Body& body) {
  return wait_for_child(start_as_other_user(body));
}

// A server of another user on the socket at `address` (in a folder open to that user): a child
// that binds and listens, then runs `serve` with the listening socket, whose result becomes its
// exit code (3 when it could not listen). Returns once the socket listens (or the child failed),
// with the child's process id. The rules of start_as_other_user hold for `serve`.
template <class Serve>
pid_t listen_as_other_user(const sockaddr_un& address, const Serve& serve) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = start_as_other_user([&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0)
      return 3;
    (void)::write(ready[1], "!", 1);
    return serve(fd);
  });
  ::close(ready[1]);
  char byte = 0;
  (void)::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return pid;
}

}  // namespace velmora::test
