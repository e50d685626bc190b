#pragma once
// Pipe messaging: how a second start of Velmora and velmora_host (the browser extension's
// host) reach the running program, and nothing else on the machine can.
//
// The endpoint is a Unix stream socket (platform/local_endpoint.h): velmora.sock in
// $XDG_RUNTIME_DIR or in /tmp/velmora-<uid>, 0600, served by whoever holds the flock on
// velmora.lock beside it (the program's one instance is decided earlier, by the lock in its data
// folder: platform/instance_lock.h); the server closes at once every connection from a uid other
// than ours or root's, and clients refuse a server of another uid. Frames (frame.h) carry one JSON
// message each: requests ToApp (to_app.h), replies and unasked status FromApp (from_app.h).
//
// serve_pipe listens once and accepts clients for the life of the program; clients past the
// connection cap wait in the backlog, none is refused. An accept that fails for want of a resource
// (descriptors, memory, buffers) or that a client aborted is tried again after accept_retry_pause;
// only another failure ends the server. Each connection runs on the task runtime's event loop:
//   - a reading loop: read_frame, whose body buffer grows as bytes arrive; each frame becomes
//     a blocking task of its own that parses it (read_to_app) and, when it is a request,
//     answers it (handle_to_app, request_handling.h) with exactly one reply; a frame that does
//     not parse is dropped without reply or log line. A request for which no thread can be
//     started gets an error reply at once. The loop reads no further frame while
//     max_requests_in_flight requests of the connection are unanswered or
//     max_queued_replies replies wait for the writer, or while a large frame of it is being
//     parsed, so a client that floods or never reads holds a bounded amount of the program's
//     memory and threads;
//   - write_replies, the connection's only writer, draining the reply channel
//     (reply_channel.h) in the order replies were sent, which is the order requests finish;
//   - relay_status, which sends a Status for every published change (update_broadcast.h) of
//     a download that a request on this connection started (watched_ids.h), never before the
//     reply that announced the download; it pauses too while the replies are at their limit.
// When the client ends its stream (or sends a frame over the limit, or cuts one short), the
// relay stops and the writer still writes the replies of the requests in flight, then the
// connection closes. A reply that cannot be written closes the connection and is logged,
// unless the client had simply gone (EPIPE, ECONNRESET).
// Failing to listen or to accept logs "browser connection unavailable: " and the reason, and
// the program runs on without a pipe.
//
// What the pipe needs of the shell is PipeContext (pipe_context.h): the Manager, the update
// broadcast and three hooks. The links waiting for the window (OpenUrls), the window itself
// and the `extensionSeen` flag stay the shell's, behind those hooks. At exit, close the
// broadcast before the runtime goes, so that no update is published into a stopped loop.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/task_runtime.h"
#include "ipc/connection_limits.h"
#include "ipc/pipe_context.h"
#include "platform/local_endpoint.h"

namespace velmora::ipc {

inline constexpr std::string_view pipe_unavailable_prefix = "browser connection unavailable: ";
// The wait before an accept that failed for want of a resource is tried again.
inline constexpr std::chrono::milliseconds accept_retry_pause{100};
// Connections served at once: half the descriptor limit the server finds at its start (at least
// min_connection_cap). Past it, clients wait in the listening socket's backlog and are served as
// soon as a connection ends (its end wakes the accepting loop): never refused, and the rest of
// the program keeps descriptors of its own.
inline constexpr std::size_t min_connection_cap = 16;

// Takes the endpoint on the calling thread (when it fails, logs and returns false), then
// accepts clients on `runtime`'s event loop and runs their requests as its blocking tasks until
// the runtime stops. The socket file is removed when the server ends; a program that ends
// without stopping its runtime removes the file itself when this
// returned true.
bool serve_pipe(TaskRuntime& runtime, std::shared_ptr<PipeContext> context,
                const LocalEndpoint& endpoint = default_local_endpoint());

// The same on an endpoint taken earlier (LocalListener::open, or why it could not be taken):
// clients that connected since then wait in the backlog with their requests until this call.
bool serve_pipe(TaskRuntime& runtime, std::shared_ptr<PipeContext> context,
                std::expected<LocalListener, std::string> listener);

}  // namespace velmora::ipc
