// The "new version" inside the update packages the tests make: a program that prints its version,
// its arguments and the files it inherited beyond the standard three, and ends, so a test sees
// that the updated program was started in the old one's place, how, and that nothing of the old
// process (a listening socket, a lock) was handed on.
//   Velmora 1.2.0
//   arguments: --minimized
//   inherited:

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  std::printf("Velmora %s\narguments:", VELMORA_NEW_BUILD_VERSION);
  for (int i = 1; i < argc; ++i)
    std::printf(" %s", argv[i]);
  std::printf("\ninherited:");
  DIR* fds = ::opendir("/proc/self/fd");
  const int own = fds != nullptr ? ::dirfd(fds) : -1;
  while (dirent* entry = fds != nullptr ? ::readdir(fds) : nullptr) {
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == own) continue;
    char target[512] = {};
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    std::printf(" %d=%s", fd, n > 0 ? target : "?");
  }
  if (fds != nullptr) ::closedir(fds);
  std::printf("\n");
  return 0;
}
