#pragma once
// The two parties a host test plays: the browser, on the host's standard input and output, and
// the program, at the far end of the pipe. Frames are made and read with a codec of the tests'
// own (not the project's), and every read gives up after a generous deadline, so a host that
// stays silent fails the test instead of hanging it. For one test thread per stream.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace velmora::test {

// A little-endian 32-bit length word, then the body.
inline std::string frame_of(std::string_view body, std::optional<std::uint32_t> length = {}) {
  const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(body.size()));
  std::string bytes = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                       static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
  return bytes.append(body);
}

// A `type` ping with `id`, padded by an unknown member to exactly `size` bytes.
inline std::string padded_ping(std::uint32_t id, std::size_t size) {
  std::string body = R"({"type":"ping","id":)" + std::to_string(id) + R"(,"version":1,"pad":")";
  body.append(size - body.size() - 2, 'x');
  return body + "\"}";
}

// The test's end of one byte stream.
class TestStream {
 public:
  TestStream() = default;
  explicit TestStream(int fd) : fd_(fd) {}

  int fd() const { return fd_.get(); }
  void close() { fd_.reset(); }

  void write(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      const ssize_t written =
          n < 0 && errno == ENOTSOCK ? ::write(fd_.get(), bytes.data(), bytes.size()) : n;
      if (written <= 0) {
        ADD_FAILURE() << "the host stopped reading";
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  void send_frame(std::string_view body) const { write(frame_of(body)); }

  // Exactly `size` bytes; none when the stream ended or stayed silent past the deadline.
  std::optional<std::string> read_exactly(std::size_t size) const {
    std::string bytes(size, '\0');
    std::size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got < size) {
      if (!readable_before(until)) return std::nullopt;
      const ssize_t n = ::read(fd_.get(), bytes.data() + got, size - got);
      if (n <= 0) return std::nullopt;
      got += static_cast<std::size_t>(n);
    }
    return bytes;
  }

  // The body of the next frame; "<none>" when none came.
  std::string next_body() const {
    auto word = read_exactly(4);
    if (!word) return "<none>";
    const auto byte = [&](int i) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>((*word)[i]));
    };
    const std::uint32_t length = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    return read_exactly(length).value_or("<cut short>");
  }

  // True when the stream ends (the other side closed it) before the deadline, with no byte
  // before the end.
  bool ends() const {
    char byte = 0;
    if (!readable_before(std::chrono::steady_clock::now() + std::chrono::seconds(20))) return false;
    return ::read(fd_.get(), &byte, 1) == 0;
  }

 private:
  bool readable_before(std::chrono::steady_clock::time_point until) const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd wanted{fd_.get(), POLLIN, 0};
    return left.count() > 0 && ::poll(&wanted, 1, static_cast<int>(left.count())) == 1;
  }

  UniqueFd fd_;
};

// A pipe: the end the host uses and the end the test keeps.
struct PipeEnds {
  UniqueFd host;
  TestStream test;
};

// Into the host (its standard input): the host reads, the test writes.
inline PipeEnds pipe_into_host() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  return {UniqueFd(ends[0]), TestStream(ends[1])};
}

// Out of the host (its standard output): the host writes, the test reads.
inline PipeEnds pipe_out_of_host() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  return {UniqueFd(ends[1]), TestStream(ends[0])};
}

// A connected stream socket: the host's pipe and the program's end of it.
inline PipeEnds socket_pair() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return {UniqueFd(ends[0]), TestStream(ends[1])};
}

}  // namespace velmora::test
