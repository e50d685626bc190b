#include "engine/part_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <system_error>

#include "core/system_message.h"

namespace velmora {
namespace {

std::unexpected<std::string> last_error() {
  return std::unexpected(system_message(errno));
}

constexpr int open_flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
// A name that leads on to the next free name: something else has it, or it is too long.
constexpr int taken_errors[] = {EEXIST, EISDIR, ELOOP, ENAMETOOLONG};
// Moves to another name are few in practice; this only bounds a pathological race.
constexpr int max_moves = 100;

bool is_taken_error(int error) {
  return std::ranges::find(taken_errors, error) != std::end(taken_errors);
}

// Opens the regular file the job made earlier, never through a link. Something else standing
// there now (a folder, a pipe) is not the job's: the name counts as taken.
std::expected<std::shared_ptr<PartFile>, int> open_own(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), open_flags);
  if (fd < 0) return std::unexpected(errno);
  auto file = std::make_shared<PartFile>(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::unexpected(errno);
  if (!S_ISREG(info.st_mode)) return std::unexpected(EEXIST);
  return file;
}

// Makes a new file, failing when any entry has the name: nothing there is ever adopted.
std::expected<std::shared_ptr<PartFile>, int> make_new(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), open_flags | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return std::unexpected(errno);
  return std::make_shared<PartFile>(fd);
}

std::expected<std::shared_ptr<PartFile>, int> open_or_make(FetchJob& job) {
  if (job.owns_part_file) {
    auto own = open_own(job.part_path);
    if (own || own.error() != ENOENT) return own;
  }
  auto made = make_new(job.part_path);
  if (made) job.owns_part_file = true;
  return made;
}

// The job's own part file, at a free name when its own was taken.
std::expected<std::shared_ptr<PartFile>, std::string> claim_part_file(
    FetchJob& job, const NextPartPath& next_part_path) {
  std::error_code error;
  const auto folder = job.part_path.parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) return std::unexpected(error.message());
  for (int moves = 0;; ++moves) {
    auto file = open_or_make(job);
    if (file) return std::move(*file);
    if (!is_taken_error(file.error()) || !next_part_path || moves == max_moves) {
      return std::unexpected(system_message(file.error()));
    }
    // Whatever has the name stays as it is; the download goes elsewhere.
    job.owns_part_file = false;
    const std::filesystem::path taken = job.part_path;
    auto next = next_part_path();
    if (!next || *next == taken) return std::unexpected(system_message(file.error()));
    job.part_path = std::move(*next);
  }
}

}  // namespace

PartFile::~PartFile() {
  ::close(fd_);
}

std::expected<void, std::string> PartFile::write_at(std::uint64_t offset,
                                                    std::string_view bytes) const {
  const std::uint64_t start = offset;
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
  start_disk_writes(start, offset);
  return {};
}

void PartFile::start_disk_writes(std::uint64_t begin, std::uint64_t end) const {
  const std::uint64_t first = begin / writeback_block;
  const std::uint64_t last = end / writeback_block;
  if (last == first) return;
  // Only asks the disk to start; a refusal leaves the pages to the next sync.
  (void)::sync_file_range(fd_, static_cast<off_t>(first * writeback_block),
                          static_cast<off_t>((last - first) * writeback_block),
                          SYNC_FILE_RANGE_WRITE);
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

std::expected<void, std::string> PartFile::sync() const {
  std::lock_guard lock(sync_mutex_);
  if (!sync_error_.empty()) return std::unexpected(sync_error_);
  while (::fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    sync_error_ = system_message(errno);
    return std::unexpected(sync_error_);
  }
  return {};
}

std::optional<std::uint64_t> part_file_length(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::uint64_t> own_part_file_length(const FetchJob& job) {
  return job.owns_part_file ? part_file_length(job.part_path) : std::nullopt;
}

std::expected<std::shared_ptr<PartFile>, std::string> open_part_file(
    FetchJob& job, bool fresh, const NextPartPath& next_part_path) {
  auto file = claim_part_file(job, next_part_path);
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
  auto length = file.length();
  if (!length) return std::unexpected(length.error());
  // The run's last sync holds the data; only a length that changes since needs another.
  if (*length == size) return size;
  if (auto sized = file.set_length(size); !sized) return std::unexpected(sized.error());
  if (auto synced = file.sync(); !synced) return std::unexpected(synced.error());
  return size;
}

}  // namespace velmora
