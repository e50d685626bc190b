/*
 * Replaces the live settings with a cleaned record, then brings what depends on them in line. The
 * swap has to come first, because the speed limits and the pump read the Manager's settings
 * themselves instead of taking the record as an argument.
 */
#include "manager/settings_apply.h"

#include <algorithm>

#include "manager/commit.h"
#include "manager/http_client_rebuild.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"
#include "manager/speed_limits.h"
#include "settings/settings_cleaning.h"
#include "settings/settings_json.h"

namespace velmora {
namespace {

// Downloads of a queue that is gone go to `main`.
void move_orphans_to_main(Manager& manager, const std::vector<Queue>& queues) {
  auto downloads = ManagerParts::downloads(manager).lock();
  for (auto& [id, entry] : *downloads) {
    const bool known = std::ranges::any_of(
        queues, [&](const Queue& queue) { return queue.id == entry.info.queue; });
    if (known) continue;
    entry.info.queue = main_queue_id;
    commit_download(manager, entry);
  }
}

}  // namespace

Settings apply_settings(const std::shared_ptr<Manager>& manager, Settings settings) {
  Settings cleaned = clean_settings(std::move(settings));
  *ManagerParts::settings(*manager).lock() = clone_settings(cleaned);
  manager->settings_changed(cleaned);
  const std::string stored = write_settings(cleaned);
  (*ManagerParts::store(*manager).lock())->save_setting(settings_key, stored);
  apply_speed_limits(*manager);
  rebuild_http_client(*manager);
  // Must precede the pump, which selects downloads by queue id: an orphan that still names its
  // removed queue wouldn't be considered as one of `main`.
  move_orphans_to_main(*manager, cleaned.queues);
  pump_queue(manager);
  return cleaned;
}

}  // namespace velmora
