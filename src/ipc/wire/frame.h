#pragma once
// The one frame format of the pipe (both directions) and of the browser's native messaging:
// a 4-byte little-endian length word, then that many bytes of body, one JSON message. No
// magic, version or separator: boundaries come from the length word alone. A body may hold up
// to MAX_FRAME bytes, that many included; an empty body is a valid frame.
//
// read_frame and write_frame work on a blocking descriptor (a socket, or standard input and
// output); the pipe server and its client use the asynchronous forms of frame_stream.h, which
// share the length word and the errors defined here. Neither keeps state between frames, and
// a stream on which one failed is not used again. Each direction of a stream needs one writer
// at a time, since the length word and the body are separate writes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::ipc {

// The largest body, in bytes (the length word is not counted).
inline constexpr std::size_t MAX_FRAME = 1'048'576;

enum class FrameErrorKind : std::uint8_t {
  invalid_data,    // a length over MAX_FRAME: "message too large"
  unexpected_end,  // the stream ended inside a body: "early eof"
  write_zero,      // a write accepted no byte
  system,          // any other failure, with the system's message
};

struct FrameError {
  FrameErrorKind kind = FrameErrorKind::system;
  std::string text;
  int code = 0;  // the errno of a system error, 0 otherwise; not part of equality
  friend bool operator==(const FrameError& a, const FrameError& b) {
    return a.kind == b.kind && a.text == b.text;
  }
};

FrameError frame_too_large();
FrameError frame_cut_short();
FrameError frame_write_zero();
FrameError frame_system_error(int error);

// The body of one frame, or none when the stream ended cleanly before a length word was
// complete (after 0 to 3 of its bytes).
using FrameRead = std::expected<std::optional<std::string>, FrameError>;
using FrameWrite = std::expected<void, FrameError>;

using LengthWord = std::array<unsigned char, 4>;
LengthWord encode_length(std::uint32_t length);
std::uint32_t decode_length(const LengthWord& word);

// Reads one frame from a blocking descriptor, retrying interrupted reads. A length over
// MAX_FRAME fails before any body byte is read or any buffer is allocated.
FrameRead read_frame(int fd);

// Writes one frame to a blocking descriptor: nothing when the body is over MAX_FRAME, else
// the length word and the body, each until all is out. Sockets are written without raising
// SIGPIPE when the peer has gone.
FrameWrite write_frame(int fd, std::string_view body);

// write_frame without the size check, for a writer whose bodies all passed read_frame already
// (the browser-extension host); the length word holds the low 32 bits of the size.
FrameWrite write_frame_unchecked(int fd, std::string_view body);

}  // namespace velmora::ipc
