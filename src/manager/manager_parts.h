#pragma once
// ManagerParts: the Manager's locked parts, reached from inside src/manager.
// Only sources in src/manager and tests of the manager (tests that set up or
// look into a Manager's state) may include this header; every other room
// changes and reads downloads through the Manager's functions and the
// operations of manager/ (see manager.h), and never takes a Manager lock.
//
// Locking is the Manager's: each part is a Guarded<T> with its own
// RankedMutex, and locks nest only in the order of lock_rank.h, checked on
// every lock. Hold a lock no longer than the copy or change needs, and never
// across a network wait, a sleep or a child process.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cookie.h"
#include "manager/download_entry.h"
#include "manager/guarded.h"
#include "manager/manager.h"
#include "settings/settings.h"
#include "storage/store.h"

namespace velmora {

class ManagerParts {
 public:
  static Guarded<Settings>& settings(Manager& manager) { return manager.settings_; }
  static Guarded<DownloadMap>& downloads(Manager& manager) { return manager.downloads_; }
  static Guarded<QueueSet>& running_queues(Manager& manager) { return manager.running_queues_; }
  static Guarded<QueueSet>& busy_queues(Manager& manager) { return manager.busy_queues_; }
  // The cookies caught with each download, by id.
  static Guarded<std::unordered_map<std::uint64_t, std::vector<Cookie>>>& download_cookies(
      Manager& manager) {
    return manager.download_cookies_;
  }
  // By lower-case host.
  static Guarded<std::unordered_map<std::string, SiteLogin>>& site_logins(Manager& manager) {
    return manager.site_logins_;
  }
  static Guarded<std::optional<RecaptureWait>>& recapture_wait(Manager& manager) {
    return manager.recapture_wait_;
  }
  static Guarded<std::filesystem::path>& default_folder(Manager& manager) {
    return manager.default_folder_;
  }
  // The store; a saver inside `downloads` takes it after that lock.
  static Guarded<Store*>& store(Manager& manager) { return manager.store_; }
};

}  // namespace velmora
