#pragma once
// One accepted pipe client: its reading loop, its writer and its status relay, all on one
// strand of the task runtime's event loop, so they never touch the socket at the same moment.
// Requests run as blocking tasks of the runtime and answer through the reply channel. See
// pipe_server.h for the whole story. Internal to src/ipc.

#include <boost/asio/awaitable.hpp>
#include <memory>

#include "core/task_runtime.h"
#include "ipc/pipe_context.h"
#include "ipc/wire/frame_stream.h"

namespace velmora::ipc {

// Runs the connection until the client has gone and every reply in flight is written or
// lost; `socket` must run on a strand of its own.
boost::asio::awaitable<void> serve_pipe_connection(LocalSocket socket,
                                                   std::shared_ptr<PipeContext> context,
                                                   TaskRuntime& runtime);

}  // namespace velmora::ipc
