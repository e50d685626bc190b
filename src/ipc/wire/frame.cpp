/*
 * Reads and writes length-prefixed messages on a blocking descriptor. Two loops, read_exactly and
 * write_all, turn partial transfers into whole ones, and the frame functions run them once for the
 * length word and once for the body. Failures come back as FrameError values built by the small
 * functions in the middle.
 */
#include "ipc/wire/frame.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/local_endpoint.h"

namespace velmora::ipc {
namespace {

enum class ReadEnd : std::uint8_t { complete, ended, failed };

// Reads until `size` bytes are in, the stream ends or a read fails; `got` counts what came.
ReadEnd read_exactly(int fd, char* data, std::size_t size, std::size_t& got, int& error) {
  got = 0;
  while (got < size) {
    // A read may return fewer bytes than asked for, so the next one starts at data + got. With 4
    // wanted and 3 received, it asks for 1 more.
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return ReadEnd::ended;
    } else if (errno != EINTR) {
      // Saved at once, since a later library call could change errno.
      error = errno;
      return ReadEnd::failed;
    }
  }
  return ReadEnd::complete;
}

// One write call: send() without SIGPIPE on a socket, write() on anything else.
ssize_t write_some(int fd, const char* data, std::size_t size) {
  const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
  // ENOTSOCK means that send() wrote nothing, so repeating the same bytes with write() duplicates
  // none. Pipes and standard output take this way.
  if (n < 0 && errno == ENOTSOCK) return ::write(fd, data, size);
  return n;
}

FrameWrite write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = write_some(fd, data + done, size - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      // Treated as an error because retrying a write that makes no progress could loop forever.
      return std::unexpected(frame_write_zero());
    } else if (errno != EINTR) {
      return std::unexpected(frame_system_error(errno));
    }
  }
  return {};
}

}  // namespace

FrameError frame_too_large() {
  return {FrameErrorKind::invalid_data, "message too large"};
}

FrameError frame_cut_short() {
  return {FrameErrorKind::unexpected_end, "early eof"};
}

FrameError frame_write_zero() {
  return {FrameErrorKind::write_zero, "failed to write whole buffer"};
}

FrameError frame_system_error(int error) {
  return {FrameErrorKind::system, os_error_text(error), error};
}

LengthWord encode_length(std::uint32_t length) {
  // Lowest byte first, whatever the machine's own order: 300 becomes 44, 1, 0, 0, and
  // decode_length gets back 44 + 1 * 256.
  return {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
          static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

std::uint32_t decode_length(const LengthWord& word) {
  // The casts come before the shifts because an unsigned char would be promoted to a signed int,
  // where a high byte of 128 or more reaches the sign bit.
  return static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8 |
         static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
}

FrameRead read_frame(int fd) {
  LengthWord word{};
  std::size_t got = 0;
  int error = 0;
  switch (read_exactly(fd, reinterpret_cast<char*>(word.data()), word.size(), got, error)) {
    case ReadEnd::ended:
      return std::nullopt;
    case ReadEnd::failed:
      return std::unexpected(frame_system_error(error));
    case ReadEnd::complete:
      break;
  }
  const std::uint32_t length = decode_length(word);
  // Must stay ahead of the body's allocation, as the length comes from the other side and can
  // claim up to 4 GiB.
  if (length > MAX_FRAME) return std::unexpected(frame_too_large());
  std::string body(length, '\0');
  // For a length of 0 the loop ends without a read, so an empty frame never waits for more input.
  switch (read_exactly(fd, body.data(), body.size(), got, error)) {
    case ReadEnd::ended:
      return std::unexpected(frame_cut_short());
    case ReadEnd::failed:
      return std::unexpected(frame_system_error(error));
    case ReadEnd::complete:
      break;
  }
  return body;
}

FrameWrite write_frame(int fd, std::string_view body) {
  if (body.size() > MAX_FRAME) return std::unexpected(frame_too_large());
  return write_frame_unchecked(fd, body);
}

FrameWrite write_frame_unchecked(int fd, std::string_view body) {
  const LengthWord word = encode_length(static_cast<std::uint32_t>(body.size()));
  // If the length word fails, the body is not tried, as the reader could not tell where it begins.
  if (auto written = write_all(fd, reinterpret_cast<const char*>(word.data()), word.size());
      !written)
    return written;
  return write_all(fd, body.data(), body.size());
}

}  // namespace velmora::ipc
