#pragma once
// The part file of an HTTP download: `<target>.vlpart` beside the target, written by every
// worker of a run at absolute offsets through one shared handle, so no file position is
// shared and no lock is needed (segments never overlap). When the size is known the file
// has exactly that length from the start of the run, and each range lands at its final
// offset.
//
// The file is opened without following a link at its name and created exclusively when it
// is missing, so nothing placed there by someone else is written through. A PartFile may be
// used by any number of threads at once; it is closed when the last holder lets it go.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fetch_job.h"
#include "engine/segment.h"

namespace velmora {

class PartFile {
 public:
  // Opens `path` for reading and writing, creating it (and its folders) when missing; never
  // truncates. The error is the system's text.
  static std::expected<std::shared_ptr<PartFile>, std::string> open(
      const std::filesystem::path& path);

  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Writes all of `bytes` at `offset`, however many calls that takes.
  std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes) const;
  std::expected<void, std::string> set_length(std::uint64_t length) const;
  std::expected<std::uint64_t, std::string> length() const;

 private:
  explicit PartFile(int fd) : fd_(fd) {}
  const int fd_;
};

// The length of the regular file at `path`; none when there is none (missing, or a link or
// anything else standing there).
std::optional<std::uint64_t> part_file_length(const std::filesystem::path& path);

// Opens the job's part file for a run: emptied for a fresh plan, and given the job's size
// when it is known and the length differs.
std::expected<std::shared_ptr<PartFile>, std::string> open_part_file(const FetchJob& job,
                                                                     bool fresh);

// After a complete run: the size the segments cover (the bytes received, for a plan that had
// an open range), which the file's length is set to.
std::expected<std::uint64_t, std::string> finish_part_file(const PartFile& file,
                                                           const std::vector<Segment>& segments);

}  // namespace velmora
