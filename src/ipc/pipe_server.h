#pragma once
// Pipe messaging: how a second start of Velmora and velmora_host (the browser extension's
// host) reach the running program, and nothing else on the machine can.
//
// The endpoint is a Unix stream socket (platform/local_endpoint.h): velmora.sock in
// $XDG_RUNTIME_DIR or in /tmp/velmora-<uid>, 0600, the first instance decided by a flock on
// velmora.lock beside it; the server closes at once every connection from a uid other than
// ours or root's, and clients refuse a server of another uid. Frames (frame.h) carry one JSON
// message each: requests ToApp (to_app.h), replies and unasked status FromApp (from_app.h).
//
// serve_pipe listens once and accepts clients for the life of the program, with no cap on
// connections. Each connection runs on the task runtime's event loop:
//   - a reading loop: read_frame, read_to_app; a frame that does not parse is dropped without
//     reply or log line; each request becomes a blocking task of its own (handle_to_app,
//     request_handling.h) that sends exactly one reply;
//   - write_replies, the connection's only writer, draining the reply channel
//     (reply_channel.h) in the order replies were sent, which is the order requests finish;
//   - relay_status, which sends a Status for every published change (update_broadcast.h) of
//     a download that a request on this connection started (watched_ids.h).
// When the client ends its stream (or sends a frame over the limit, or cuts one short), the
// relay stops and the writer still writes the replies of the requests in flight, then the
// connection closes. A reply that cannot be written is logged and closes the connection.
// Failing to listen or to accept logs "browser connection unavailable: " and the reason, and
// the program runs on without a pipe.
//
// What the pipe needs of the shell is PipeContext (pipe_context.h): the Manager, the update
// broadcast and three hooks. The links waiting for the window (OpenUrls), the window itself
// and the `extensionSeen` flag stay the shell's, behind those hooks. At exit, close the
// broadcast before the runtime goes, so that no update is published into a stopped loop.

#include <memory>
#include <string_view>

#include "core/task_runtime.h"
#include "ipc/pipe_context.h"
#include "platform/local_endpoint.h"

namespace velmora::ipc {

inline constexpr std::string_view pipe_unavailable_prefix = "browser connection unavailable: ";
inline constexpr std::string_view reply_not_written_prefix = "pipe reply not written: ";

// Takes the endpoint on the calling thread (when it fails, logs and returns), then accepts
// clients on `runtime`'s event loop and runs their requests as its blocking tasks until the
// runtime stops. The socket file is removed when the server ends.
void serve_pipe(TaskRuntime& runtime, std::shared_ptr<PipeContext> context,
                const LocalEndpoint& endpoint = default_local_endpoint());

}  // namespace velmora::ipc
