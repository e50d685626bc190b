/*
 * Answers an add request through a chain of checks, each returning its own reply when it refuses,
 * and then either opens the link in the window or starts the download. The chosen folder passes
 * from accepted_folder to the download request as a string in which empty means no folder was
 * chosen. The download names its link through the id of the probe made just before, so the probe
 * has to come first.
 */
#include "ipc/add_link_request.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "core/unicode.h"
#include "ipc/request_rules.h"
#include "manager/add_download.h"
#include "manager/probe_url.h"
#include "manager/target_folders.h"
#include "platform/protected_folders.h"

namespace velmora::ipc {
namespace {

// The folder to save into (empty: chosen as usual), or the refusal's sentence.
std::expected<std::string, std::string> accepted_folder(const std::optional<std::string>& folder) {
  if (!folder) return std::string();
  const std::string trimmed(unicode::trim_white_space(*folder));
  // A blank folder gives the same empty string as an absent one, so "  " is no refusal.
  if (trimmed.empty()) return trimmed;
  const std::filesystem::path path(trimmed);
  std::error_code error;
  // The overload with an error code does not throw on a file system error; a folder that can't be
  // examined is reported as missing.
  if (!std::filesystem::is_directory(path, error))
    return std::unexpected(std::string(missing_folder_prefix) + trimmed);
  if (!path.is_absolute() || is_protected_folder(path))
    return std::unexpected(std::string(protected_target_prefix) + trimmed);
  return trimmed;
}

FromApp start_download(const Add& request, const std::string& folder, PipeContext& context,
                       WatchedIds& watched) {
  const std::string probe_id = next_pipe_probe_id(context);
  auto result = probe_link(*context.manager, probe_id, request.url, std::nullopt, std::nullopt);
  if (!result) return error_reply(request.id, "error", std::move(result.error()));
  // Choices win over entries: a result that holds both is downloaded, not opened.
  if (!result->options.empty()) {
    DownloadRequest add;
    add.probe_id = probe_id;
    add.option_id = result->options.front().id;
    add.dir = folder;
    add.force = true;
    // The callback puts the new download's id among the ids this connection watches.
    auto added =
        add_from_probe(context.manager, add, [&watched](std::uint64_t id) { watched.insert(id); });
    if (!added) return error_reply(request.id, added.error());
    return started_reply(request.id, *added);
  }
  if (!result->entries.empty()) {
    open_in_window(context, request.url);
    return Opened{request.id};
  }
  return error_reply(request.id, "error", std::string(nothing_to_download_message));
}

}  // namespace

FromApp add_link_request(const Add& request, PipeContext& context, WatchedIds& watched) {
  if (!is_http_link(request.url))
    return error_reply(request.id, "bad_request", std::string(only_http_added_message));
  auto folder = accepted_folder(request.folder);
  if (!folder) return error_reply(request.id, "bad_request", std::move(folder.error()));
  if (!request.start) {
    open_in_window(context, request.url);
    return Opened{request.id};
  }
  return start_download(request, *folder, context, watched);
}

}  // namespace velmora::ipc
