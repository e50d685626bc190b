#pragma once
// The asynchronous forms of read_frame and write_frame (frame.h) on a local stream socket of
// the task runtime's event loop, for the pipe server and its client; same rules, same errors.
// A read and a write may be in flight on one socket at once; two reads or two writes may not.
// Internal to src/ipc: only its .cpp files include Asio.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/system/error_code.hpp>
#include <string_view>

#include "ipc/wire/frame.h"

namespace velmora::ipc {

using LocalSocket = boost::asio::local::stream_protocol::socket;

FrameError frame_error_from(const boost::system::error_code& error);

boost::asio::awaitable<FrameRead> async_read_frame(LocalSocket& socket);

// `body` must stay valid until the write has completed.
boost::asio::awaitable<FrameWrite> async_write_frame(LocalSocket& socket, std::string_view body);

}  // namespace velmora::ipc
