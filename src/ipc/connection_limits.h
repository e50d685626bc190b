#pragma once
// What one pipe connection may hold of the program at once, and the log line of a reply it
// could not write. pipe_server.h tells the whole story; a connection reads these and nothing
// else of its server.

#include <cstddef>
#include <string_view>

namespace velmora::ipc {

inline constexpr std::string_view reply_not_written_prefix = "pipe reply not written: ";

// Per connection: requests being answered at once (each holds a thread), and replies waiting
// for a client that reads slowly, before the connection stops reading.
inline constexpr std::size_t max_requests_in_flight = 32;
inline constexpr std::size_t max_queued_replies = 256;
// A frame of more than large_frame bytes is parsed alone on its connection (which reads on only
// once it is parsed), and at most large_frame_parses such frames are parsed at once in the
// process: parsing takes many times a frame's size.
inline constexpr std::size_t large_frame = 64 * 1024;
inline constexpr std::ptrdiff_t large_frame_parses = 2;

}  // namespace velmora::ipc
