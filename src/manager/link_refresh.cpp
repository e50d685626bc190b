#include "manager/link_refresh.h"

#include <variant>

#include "core/unicode.h"
#include "engine/link_probe.h"
#include "manager/commit.h"
#include "manager/job_actions.h"
#include "manager/link_password.h"
#include "manager/manager_parts.h"
#include "system/credentials.h"

namespace velmora {
namespace {

CommandError fail(CommandErrorCode code, std::string_view message) {
  return command_error(code, std::string(message));
}

// Why download `id` can't take a typed or caught link now, if it can't.
std::optional<CommandError> refusal(const DownloadMap& downloads, std::uint64_t id) {
  auto it = downloads.find(id);
  if (it == downloads.end()) return fail(CommandErrorCode::error, download_gone_message);
  if (!is_stopped(it->second.info.state))
    return fail(CommandErrorCode::busy, pause_before_refresh_message);
  if (!std::holds_alternative<FileJob>(it->second.job))
    return fail(CommandErrorCode::error, media_finds_links_message);
  return std::nullopt;
}

// The password of the new link replaces the download's in the secret store (a link without one
// takes it away); none when the store refused.
bool replace_link_password(LinkPasswordStore passwords, std::uint64_t id,
                           const LinkWithoutPassword& split) {
  if (!split.password) {
    forget_link_password(passwords, id);
    return true;
  }
  return keep_link_password(passwords, id, split.link, *split.password);
}

// Sets the link on the download when it can still take one.
std::optional<CommandError> apply_link(Manager& manager, std::uint64_t id,
                                       const std::string& link) {
  auto downloads = ManagerParts::downloads(manager).lock();
  if (auto refused = refusal(*downloads, id)) return refused;
  DownloadEntry& entry = downloads->at(id);
  std::get<FileJob>(entry.job).engine.url = Link(link);
  entry.info.url = link;
  push_log_entry(entry, "Link refreshed", manager.clock());
  commit_download(manager, entry);
  return std::nullopt;
}

// The secret store can be slow, so it is reached between two holds of `downloads`, never under
// them; the download is checked again before its link changes, and a refresh refused then (a
// resume came in meanwhile) puts the store's entry back as it was.
std::optional<CommandError> change_link(Manager& manager, std::uint64_t id, std::string_view link) {
  if (auto refused = refusal(*ManagerParts::downloads(manager).lock(), id)) return refused;
  const LinkWithoutPassword split = split_link_password(link);
  const LinkPasswordStore passwords = manager.link_passwords();
  const std::optional<StoredSecret> before = saved_link_password(passwords, id);
  if (!replace_link_password(passwords, id, split))
    return fail(CommandErrorCode::error, keyring_refused_message);
  auto refused = apply_link(manager, id, split.link);
  if (!refused) return std::nullopt;
  // A download removed meanwhile keeps no entry.
  if (refused->message == download_gone_message) {
    forget_link_password(passwords, id);
  } else {
    put_back_link_password(passwords, id, before);
  }
  return refused;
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
  if (cookies)
    ManagerParts::download_cookies(*manager).lock()->insert_or_assign(id, std::move(*cookies));
  ManagerParts::recapture_wait(*manager).lock()->reset();
  resume_job(manager, id);
  auto info = manager->get_download_info(id);
  if (!info) return std::unexpected(fail(CommandErrorCode::error, download_gone_message));
  return std::move(*info);
}

std::expected<void, CommandError> set_recapture_wait(Manager& manager, std::uint64_t id) {
  std::string title;
  {
    auto downloads = ManagerParts::downloads(manager).lock();
    auto it = downloads->find(id);
    if (it == downloads->end())
      return std::unexpected(fail(CommandErrorCode::error, download_gone_message));
    if (!std::holds_alternative<FileJob>(it->second.job))
      return std::unexpected(fail(CommandErrorCode::error, media_finds_links_message));
    title = it->second.info.title;
  }
  *ManagerParts::recapture_wait(manager).lock() = RecaptureWait{
      id, unicode::to_lower(title), manager.clock().now_monotonic() + recapture_wait_time};
  return {};
}

std::optional<std::uint64_t> take_recapture_wait(Manager& manager, std::string_view file_name) {
  auto wait = ManagerParts::recapture_wait(manager).lock();
  // A wait that ran out stays until it is replaced or cleared, matching nothing.
  if (!*wait || manager.clock().now_monotonic() >= (*wait)->deadline ||
      unicode::to_lower(file_name) != (*wait)->expected_name)
    return std::nullopt;
  const std::uint64_t id = (*wait)->id;
  wait->reset();
  return id;
}

}  // namespace velmora
