/*
 * Filters links by prefix, numbers probes, hands links to the window through the context's hook
 * and manager, and fills reply records. The second error_reply turns a CommandError into a code
 * name and passes it to the first.
 */
#include "ipc/request_rules.h"

namespace velmora::ipc {

std::optional<std::string> usable_page_url(std::optional<std::string_view> page_url) {
  if (!page_url || !page_url->starts_with("http")) return std::nullopt;
  return std::string(*page_url);
}

bool is_http_link(std::string_view link) {
  return link.starts_with("https://") || link.starts_with("http://");
}

std::string next_pipe_probe_id(PipeContext& context) {
  // fetch_add returns the value before the addition, so a counter at 0 gives "x1", and two threads
  // calling at once get different ids.
  return "x" + std::to_string(context.probe_counter.fetch_add(1) + 1);
}

void open_in_window(PipeContext& context, const std::string& link) {
  if (context.hooks.open_url_in_window) context.hooks.open_url_in_window(link);
}

void hand_to_window(PipeContext& context, const std::string& link, LinkContext link_context) {
  // Remembered first, because the window may probe the link as soon as the hook runs.
  context.manager->remember_link_context(link, std::move(link_context));
  open_in_window(context, link);
}

ErrorReply error_reply(std::uint32_t id, std::string_view code, std::string message) {
  return ErrorReply{id, std::string(code), std::move(message)};
}

ErrorReply error_reply(std::uint32_t id, const CommandError& error) {
  return error_reply(id, command_error_code_name(error.code), error.message);
}

Started started_reply(std::uint32_t id, const DownloadInfo& added) {
  return Started{id, added.id, added.title};
}

}  // namespace velmora::ipc
