#pragma once
// Links from outside the page — a pipe client's, the clipboard's, the first start's command
// line — all reach the window the same way: appended to OpenUrls, the main window shown, and
// "open-url" (no payload) telling the page to take the waiting links. The first start's own
// command-line link goes through the pipe's add handling, without the pipe, and its outcome is
// written to the program log.

#include <functional>
#include <memory>
#include <string>

#include "commands/event_emitter.h"
#include "commands/open_urls.h"
#include "core/task_runtime.h"
#include "ipc/pipe_context.h"
#include "ipc/wire/to_app.h"

namespace velmora {

// Where a link from outside goes.
struct LinkHandover {
  std::shared_ptr<OpenUrls> waiting;
  EventEmitter& events;
  // Brings the main window forward; any thread.
  std::function<void()> request_show;
};

// Any thread; the window is shown on the main thread.
void open_url_in_window(const LinkHandover& handover, const std::string& link);

// Runs the add once on the task runtime and logs "command line: " with the console text of its
// answer.
void add_command_line_link(TaskRuntime& runtime, ipc::Add request,
                           std::shared_ptr<ipc::PipeContext> context);

}  // namespace velmora
