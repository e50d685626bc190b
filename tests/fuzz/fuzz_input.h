#pragma once
// What the fuzz harnesses share: the input as text, the input as a file a reader can open or
// read from, and a check that stops the run (a finding) when a reader breaks its own promise.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before the first line feed and the text after it (empty when there is none).
inline std::pair<std::string_view, std::string_view> split_first_line(std::string_view text) {
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), text.substr(end + 1)};
}

// A broken promise: print it and abort, which libFuzzer records as a crash with its input.
[[noreturn]] inline void broken(const char* what) {
  std::fprintf(stderr, "broken promise: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) broken(what);
}

// The input as an anonymous file in memory, read from its start: readers of descriptors take
// fd(), readers of paths take path().
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view content) : fd_(memfd_create("fuzz-input", 0)) {
    require(fd_ >= 0, "memfd_create");
    std::size_t written = 0;
    while (written < content.size()) {
      const ssize_t n = write(fd_, content.data() + written, content.size() - written);
      require(n > 0, "write to memfd");
      written += static_cast<std::size_t>(n);
    }
    require(lseek(fd_, 0, SEEK_SET) == 0, "lseek");
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  int fd() const { return fd_; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

}  // namespace velmora::fuzz
