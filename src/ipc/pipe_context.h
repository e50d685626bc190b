#pragma once
// PipeContext: what the pipe server and every request task share, built once by the shell's
// set-up and handed to serve_pipe (pipe_server.h). It holds the Manager, the update broadcast
// the Manager's update callback publishes into, the counter of the pipe's probe ids, and the
// hooks through which requests reach the window and the shell's own state.
//
// The hooks are the whole seam between the pipe and the shell; an empty hook does nothing.
// Each is called synchronously on the request's task, returns nothing, reports no failure
// and must not wait for the main thread (post to it instead):
//   open_url_in_window  queue the link in the shell's OpenUrls (the links waiting for the
//                       window), show the main window and emit "open-url"
//   show_window         show, restore and focus the main window
//   mark_extension_seen store `extensionSeen` and emit "extension-connected", the first time
// Shared by reference count; the hooks are set before the server starts and never changed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ipc/update_broadcast.h"
#include "manager/manager.h"

namespace velmora::ipc {

struct PipeHooks {
  std::function<void(const std::string& link)> open_url_in_window;
  std::function<void()> show_window;
  std::function<void()> mark_extension_seen;
};

struct PipeContext {
  std::shared_ptr<Manager> manager;
  // Required: each connection subscribes to it.
  std::shared_ptr<UpdateBroadcast> updates;
  PipeHooks hooks;
  // The probes started by pipe requests, process-wide: the n-th is named "x<n>".
  std::atomic<std::uint64_t> probe_counter{0};
};

}  // namespace velmora::ipc
