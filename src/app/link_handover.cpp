/*
 * Brings links in by two ways: one queues the link and wakes the page, the other runs the add
 * itself as a blocking task.
 */
#include "app/link_handover.h"

#include "diagnostics/program_log.h"
#include "ipc/add_link_request.h"
#include "ipc/console_reply.h"
#include "ipc/watched_ids.h"

namespace velmora {

void open_url_in_window(const LinkHandover& handover, const std::string& link) {
  // The link is queued before the event goes out, so a page that reacts at once finds it waiting.
  if (handover.waiting) handover.waiting->push(link);
  handover.request_show();
  handover.events.emit("open-url", "null");
}

void add_command_line_link(TaskRuntime& runtime, ipc::Add request,
                           std::shared_ptr<ipc::PipeContext> context) {
  runtime.spawn_blocking([request = std::move(request), context = std::move(context)] {
    // Nobody reads the downloads this add starts watching: no connection relays their status.
    ipc::WatchedIds unread;
    ipc::FromApp reply = ipc::add_link_request(request, *context, unread);
    write_log_line("info", "command line: " + ipc::reply_console_text(reply).text);
  });
}

}  // namespace velmora
