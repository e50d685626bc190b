#pragma once
// The small rules the pipe's request handlers share: which page addresses are passed on,
// which links may be opened or added, the pipe's probe ids, and the replies that name a
// download or a refusal. Pure apart from the probe counter; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/pipe_context.h"
#include "ipc/wire/from_app.h"
#include "manager/command_error.h"
#include "manager/download_info.h"
#include "manager/link_context.h"

namespace velmora::ipc {

// The page address a request names, kept only when it begins with "http" (case matters).
std::optional<std::string> usable_page_url(std::optional<std::string_view> page_url);

// Whether `link` begins with "http://" or "https://", byte for byte, without trimming.
bool is_http_link(std::string_view link);

// The next of the context's probe ids: "x1", "x2", ...
std::string next_pipe_probe_id(PipeContext& context);

// The open-link hook (when installed).
void open_in_window(PipeContext& context, const std::string& link);
// Keeps the link's context for the window's own probe of it, then opens it in the window.
void hand_to_window(PipeContext& context, const std::string& link, LinkContext link_context);

ErrorReply error_reply(std::uint32_t id, std::string_view code, std::string message);
ErrorReply error_reply(std::uint32_t id, const CommandError& error);
Started started_reply(std::uint32_t id, const DownloadInfo& added);

}  // namespace velmora::ipc
