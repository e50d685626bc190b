#pragma once
// The host's frames on its two sides, the browser's standard streams and the program's pipe:
// the pipe's own frame format (ipc/wire/frame.h), read exactly as the program reads it, written
// with two differences from the program's writer. The writer does not hold the length against
// MAX_FRAME, since every body it writes passed read_host_frame or is one of the host's own short
// replies; and each frame is pushed out whole before the call returns (the descriptor is written
// directly, so no byte stays behind in a buffer of ours). Blocking; no state; any thread, one
// reader and one writer per stream at a time.

#include <string_view>

#include "ipc/wire/frame.h"

namespace velmora::host {

// The body, none when the stream ended before a length word was complete, or the error
// ("message too large" for a length over MAX_FRAME, "early eof" inside a body).
ipc::FrameRead read_host_frame(int fd);

// The low 32 bits of the body's length, little-endian, then the body.
ipc::FrameWrite write_host_frame(int fd, std::string_view body);

}  // namespace velmora::host
