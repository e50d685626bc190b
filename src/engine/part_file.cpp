#include "engine/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmora {
namespace {

std::string system_text(int error) {
  return std::generic_category().message(error);
}

std::unexpected<std::string> last_error() {
  return std::unexpected(system_text(errno));
}

// Opens an existing file or creates a new one, never through a link. The two steps race with
// another creator or remover; a few rounds settle it.
std::expected<int, std::string> open_or_create(const std::filesystem::path& path) {
  constexpr int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
  for (int round = 0; round < 4; ++round) {
    int fd = ::open(path.c_str(), flags);
    if (fd < 0 && errno == ENOENT) fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != ENOENT) break;
  }
  return last_error();
}

}  // namespace

std::expected<std::shared_ptr<PartFile>, std::string> PartFile::open(
    const std::filesystem::path& path) {
  std::error_code error;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error.message());
  auto fd = open_or_create(path);
  if (!fd) return std::unexpected(fd.error());
  std::shared_ptr<PartFile> file(new PartFile(*fd));
  struct stat info {};
  if (::fstat(*fd, &info) != 0) return last_error();
  if (!S_ISREG(info.st_mode))
    return std::unexpected("The part file's name is taken by something that is not a file.");
  return file;
}

PartFile::~PartFile() {
  ::close(fd_);
}

std::expected<void, std::string> PartFile::write_at(std::uint64_t offset,
                                                    std::string_view bytes) const {
  while (!bytes.empty()) {
    ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (written == 0) return std::unexpected("disk write returned 0");
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return {};
}

std::expected<void, std::string> PartFile::set_length(std::uint64_t length) const {
  while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return last_error();
  }
  return {};
}

std::expected<std::uint64_t, std::string> PartFile::length() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return last_error();
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint64_t> part_file_length(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::shared_ptr<PartFile>, std::string> open_part_file(const FetchJob& job,
                                                                     bool fresh) {
  auto file = PartFile::open(job.part_path);
  if (!file) return file;
  if (fresh) {
    // An empty file is left alone: on ext4, truncating to 0 makes the close write back every
    // byte written since, which a fresh download would wait for at its end.
    auto length = (*file)->length();
    if (!length) return std::unexpected(length.error());
    if (*length != 0) {
      if (auto emptied = (*file)->set_length(0); !emptied) return std::unexpected(emptied.error());
    }
  }
  if (job.total) {
    auto length = (*file)->length();
    if (!length) return std::unexpected(length.error());
    if (*length != *job.total) {
      if (auto sized = (*file)->set_length(*job.total); !sized) {
        return std::unexpected(sized.error());
      }
    }
  }
  return file;
}

std::expected<std::uint64_t, std::string> finish_part_file(const PartFile& file,
                                                           const std::vector<Segment>& segments) {
  std::uint64_t size = 0;
  for (const Segment& s : segments)
    size += s.length();
  if (auto sized = file.set_length(size); !sized) return std::unexpected(sized.error());
  return size;
}

}  // namespace velmora
