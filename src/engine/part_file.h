#pragma once
// The part file of an HTTP download: `<target>.vlpart` beside the target, written by every
// worker of a run at absolute offsets through one shared handle, so no file position is
// shared and no lock is needed (segments never overlap). When the size is known the file
// has exactly that length from the start of the run, and each range lands at its final
// offset.
//
// A download writes only into a part file it made itself. Its first run makes the file
// exclusively (never through a link); when anything already has that name (another
// download's finished file, something a user put there) the download moves to its next free
// name and leaves that entry untouched. The job then records that it owns its part file
// (`owns_part_file`), and its later runs open that file again, or make it anew when it is
// gone, without ever drifting to another name. A PartFile may be used by any number of
// threads at once; it is closed when the last holder lets it go.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch_job.h"
#include "engine/segment.h"

namespace velmora {

class PartFile {
 public:
  // Takes over an open descriptor of a regular file.
  explicit PartFile(int fd) : fd_(fd) {}
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Writes all of `bytes` at `offset`, however many calls that takes.
  std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) const;
  std::expected<void, std::string> set_length(std::uint64_t length) const;
  std::expected<std::uint64_t, std::string> length() const;
  // Puts every byte written so far on the disk (fdatasync). Once a sync has failed every later
  // one fails with the same text: the system reports a lost write only once.
  std::expected<void, std::string> sync() const;

 private:
  // Each whole block of this size that a write completes is handed to the disk at once, so
  // that the disk works while the network does and a sync finds little left to write.
  static constexpr std::uint64_t writeback_block = 8 * 1024 * 1024;
  void start_disk_writes(std::uint64_t begin, std::uint64_t end) const;

  const int fd_;
  mutable std::mutex sync_mutex_;
  mutable std::string sync_error_;  // the first failure, under sync_mutex_
};

// Moves the download to its next free name when its part file's name is taken by something
// it did not make (or is too long): returns that name's part path, none when no name is free.
using NextPartPath = std::function<std::optional<std::filesystem::path>()>;

// The length of the regular file at `path`; none when there is none (missing, or a link or
// anything else standing there).
std::optional<std::uint64_t> part_file_length(const std::filesystem::path& path);

// The length of the job's own part file; none when it owns none or the file is gone.
std::optional<std::uint64_t> own_part_file_length(const FetchJob& job);

// Opens the job's own part file for a run, making it (and its folders) when the job owns none
// yet or it is gone; a name that is taken moves the job to `next_part_path`'s (an error
// without it). Updates the job's `part_path` and `owns_part_file`. The file is emptied for a
// fresh plan and given the job's size when it is known and the length differs.
std::expected<std::shared_ptr<PartFile>, std::string> open_part_file(
    FetchJob& job, bool fresh, const NextPartPath& next_part_path = {});

// After a complete run whose data was synced: the size the segments cover (the bytes received,
// for a plan that had an open range), which the file's length is set to; a length that changes
// is synced too, so the whole file is on the disk when this returns.
std::expected<std::uint64_t, std::string> finish_part_file(const PartFile& file,
                                                           const std::vector<Segment>& segments);

}  // namespace velmora
