/*
 * Removes one download under a single hold of the `downloads` lock, so its state cannot change
 * between the check and the erase. Clean-up comes first, then the entry, cookies and row go, and
 * the callback runs last.
 */
#include "manager/download_removal.h"

#include <string>

#include "manager/manager_parts.h"
#include "manager/stopped_download_cleanup.h"

namespace velmora {

std::expected<void, CommandError> remove_from_list(const std::shared_ptr<Manager>& manager,
                                                   std::uint64_t id) {
  auto downloads = ManagerParts::downloads(*manager).lock();
  auto it = downloads->find(id);
  // No callback runs for an unknown id.
  if (it == downloads->end()) return {};
  const DownloadState state = it->second.info.state;
  if (is_active(state)) {
    return std::unexpected(
        command_error(CommandErrorCode::error, std::string(stop_before_remove_message)));
  }
  // A finished or cancelled download keeps its file; an unfinished one leaves nothing behind.
  if (is_stopped(state)) clean_up_after_remove(manager, id, it->second.job);
  // This destroys the Job that the clean-up call was given from the entry, so it has to come after
  // that call.
  downloads->erase(it);
  // The cookie lock is a temporary, released at the end of this statement, before the store is
  // locked.
  ManagerParts::download_cookies(*manager).lock()->erase(id);
  (*ManagerParts::store(*manager).lock())->delete_download(id);
  manager->removal_callback(id);
  return {};
}

}  // namespace velmora
