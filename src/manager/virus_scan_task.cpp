#include "manager/virus_scan_task.h"

#include "core/guarded_task.h"
#include "manager/commit.h"
#include "manager/manager_parts.h"

namespace velmora {

void scan_with_defender(std::filesystem::path file, const std::shared_ptr<Manager>& manager,
                        std::uint64_t id) {
  manager->runtime().spawn_blocking([manager, id, file = std::move(file)] {
    // A scan that threw (recorded as a crash) couldn't run, like any other failed scan.
    ScanReport report{named_scanner(), ScanOutcome::failed};
    run_guarded([&] { report = manager->scan_file(file); });
    apply_scan_outcome(*manager, id, report);
  });
}

void apply_scan_outcome(Manager& manager, std::uint64_t id, const ScanReport& report) {
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return;
  DownloadEntry& entry = it->second;
  push_log_entry(entry, scan_log_line(report), manager.clock());
  if (report.outcome == ScanOutcome::threat) entry.info.warning = threat_warning(report.scanner);
  commit_download(manager, entry);
}

}  // namespace velmora
