#include "engine/finished_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/system_message.h"
#include "engine/file_name_fit.h"

namespace velmora {
namespace {

constexpr unsigned max_number = 9999;

class Folder {
 public:
  explicit Folder(const std::filesystem::path& dir)
      : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

enum class Move { done, taken, failed };

// A move that never replaces: renameat2 where the file system has it, else a hard link
// (which fails on an existing name just the same) and the removal of the old name.
Move move_no_replace(const std::filesystem::path& from, int dir_fd, const std::string& name) {
  if (::renameat2(AT_FDCWD, from.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
    return Move::done;
  }
  if (errno == EEXIST) return Move::taken;
  if (errno != EINVAL && errno != ENOSYS) return Move::failed;
  if (::linkat(AT_FDCWD, from.c_str(), dir_fd, name.c_str(), 0) != 0) {
    return errno == EEXIST ? Move::taken : Move::failed;
  }
  ::unlink(from.c_str());
  return Move::done;
}

// The last resort once every numbered name is taken: replace the file of the name itself,
// but never a folder, and never through a link (rename replaces the link, not its target).
bool replace_own_name(const std::filesystem::path& from, int dir_fd, const std::string& name) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;
    return false;
  }
  return ::renameat(AT_FDCWD, from.c_str(), dir_fd, name.c_str()) == 0;
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::string numbered_file_name(std::string_view file_name, unsigned n) {
  const auto [stem, extension] = split_extension(file_name);
  return fit_with_tail(stem, " (" + std::to_string(n) + ")" + std::string(extension));
}

std::expected<std::filesystem::path, std::string> pick_free_name(
    const std::filesystem::path& part_path, const std::filesystem::path& dir,
    std::string_view file_name) {
  if (!is_plain_name(file_name)) return std::unexpected(system_message(EINVAL));
  Folder folder(dir);
  if (folder.fd() < 0) return std::unexpected(system_message(errno));
  for (unsigned n = 0; n <= max_number; ++n) {
    std::string name = n == 0 ? std::string(file_name) : numbered_file_name(file_name, n);
    switch (move_no_replace(part_path, folder.fd(), name)) {
      case Move::done:
        return dir / name;
      case Move::taken:
        continue;
      case Move::failed:
        return std::unexpected(system_message(errno));
    }
  }
  const std::string own(file_name);
  if (!replace_own_name(part_path, folder.fd(), own)) return std::unexpected(system_message(errno));
  return dir / own;
}

}  // namespace velmora
