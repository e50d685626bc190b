#include "manager/link_refresh.h"

#include <variant>

#include "core/unicode.h"
#include "engine/link_probe.h"
#include "manager/commit.h"
#include "manager/job_actions.h"
#include "manager/link_password.h"
#include "system/credentials.h"

namespace velmora {
namespace {

CommandError fail(CommandErrorCode code, std::string_view message) {
  return command_error(code, std::string(message));
}

// The password of the new link replaces the download's (a link without one takes it away);
// the store is reached under `downloads`, so that it always matches the stored link.
std::optional<CommandError> change_link(Manager& manager, std::uint64_t id, std::string_view link) {
  const LinkWithoutPassword split = split_link_password(link);
  auto downloads = manager.downloads().lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return fail(CommandErrorCode::error, download_gone_message);
  DownloadEntry& entry = it->second;
  if (!is_stopped(entry.info.state))
    return fail(CommandErrorCode::busy, pause_before_refresh_message);
  auto* file = std::get_if<FileJob>(&entry.job);
  if (!file) return fail(CommandErrorCode::error, media_finds_links_message);
  if (!split.password) {
    forget_link_password(manager, id);
  } else if (!keep_link_password(manager, id, split.link, *split.password)) {
    return fail(CommandErrorCode::error, keyring_refused_message);
  }
  file->engine.url = split.link;
  entry.info.url = split.link;
  push_log_entry(entry, "Link refreshed", manager.clock());
  commit_download(manager, entry);
  return std::nullopt;
}

}  // namespace

std::expected<DownloadInfo, CommandError> refresh_job_url(
    const std::shared_ptr<Manager>& manager, std::uint64_t id, std::string_view link,
    std::optional<std::vector<Cookie>> cookies) {
  const std::string_view trimmed = unicode::trim_white_space(link);
  if (!trimmed.starts_with("http://") && !trimmed.starts_with("https://"))
    return std::unexpected(fail(CommandErrorCode::bad_request, link_scheme_error));
  if (auto refused = change_link(*manager, id, trimmed))
    return std::unexpected(std::move(*refused));
  if (cookies) manager->download_cookies().lock()->insert_or_assign(id, std::move(*cookies));
  manager->recapture_wait().lock()->reset();
  resume_job(manager, id);
  auto info = manager->get_download_info(id);
  if (!info) return std::unexpected(fail(CommandErrorCode::error, download_gone_message));
  return std::move(*info);
}

std::expected<void, CommandError> set_recapture_wait(Manager& manager, std::uint64_t id) {
  std::string title;
  {
    auto downloads = manager.downloads().lock();
    auto it = downloads->find(id);
    if (it == downloads->end())
      return std::unexpected(fail(CommandErrorCode::error, download_gone_message));
    if (!std::holds_alternative<FileJob>(it->second.job))
      return std::unexpected(fail(CommandErrorCode::error, media_finds_links_message));
    title = it->second.info.title;
  }
  *manager.recapture_wait().lock() = RecaptureWait{
      id, unicode::to_lower(title), manager.clock().now_monotonic() + recapture_wait_time};
  return {};
}

std::optional<std::uint64_t> take_recapture_wait(Manager& manager, std::string_view file_name) {
  auto wait = manager.recapture_wait().lock();
  // A wait that ran out stays until it is replaced or cleared, matching nothing.
  if (!*wait || manager.clock().now_monotonic() >= (*wait)->deadline ||
      unicode::to_lower(file_name) != (*wait)->expected_name)
    return std::nullopt;
  const std::uint64_t id = (*wait)->id;
  wait->reset();
  return id;
}

}  // namespace velmora
