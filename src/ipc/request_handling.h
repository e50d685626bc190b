#pragma once
// The handling of one pipe request: the checks in their order, the work, and the one reply.
//
//   ping      the extension-ping hook; pong with version 1, the program's version and the
//             catch rules of a fresh settings snapshot
//   probe     probe_link under a new "x<n>" probe id with the request's cookies and page (a
//             page not beginning with "http" is dropped); formats, or error "error" with the
//             probe's own sentence
//   download  add_from_probe with the named probe and option; started, or the add's error
//   sendUrl   http(s) links only; the link's context kept, the open-link hook; opened
//   show      the show-window hook; opened
//   catch     catch_request.h
//   add       add_link_request.h
//
// A download a request starts is watched (WatchedIds) before the Manager announces it, so the
// connection's status relay misses none of its changes, and its statuses go out after the
// reply that announces it. Nothing is logged here and no failure ends the connection: a
// request whose work cannot start (no thread to spare) is answered with error "error" and
// request_not_started_message. Blocking (probes wait on the network, adds touch the disk and
// the store): run it as a blocking task, any number at once.

#include "ipc/pipe_context.h"
#include "ipc/reply_channel.h"
#include "ipc/watched_ids.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"

namespace velmora::ipc {

inline constexpr std::string_view only_http_opened_message = "Only http(s) links can be opened.";
inline constexpr std::string_view request_not_started_message =
    "Velmora is too busy to take this request now. Try again in a moment.";

// The reply to `request`.
FromApp answer_to_app(const ToApp& request, PipeContext& context, WatchedIds& watched);

// Answers `request` into the connection's reply channel; a reply the connection can no
// longer write is dropped, the work done for it stands.
void handle_to_app(const ToApp& request, PipeContext& context, const ReplySender& replies,
                   WatchedIds& watched);

// The reply to a request whose work could not start.
FromApp not_started_reply(std::uint32_t id);

}  // namespace velmora::ipc
