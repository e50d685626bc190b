#pragma once
// The virus scan of a finished download, started by the job runner when the
// `defenderScan` setting is on. The scan runs as a task of its own (the
// scanner is a child process waited for without a time limit); afterwards
// its outcome goes into the download's log, a threat also becomes the
// download's warning, and the download is committed (saved and announced;
// its state does not change). The file itself is never touched. A download
// removed while its scan ran is left alone.
//
// `downloads` is taken only to apply the outcome, after the scanner ended.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "manager/manager.h"
#include "system/virus_scan.h"

namespace velmora {

// Starts the scan of `file` for download `id` and returns at once.
void scan_with_defender(std::filesystem::path file, const std::shared_ptr<Manager>& manager,
                        std::uint64_t id);

// The last step of a scan: the log line, the warning for a threat, the commit.
void apply_scan_outcome(Manager& manager, std::uint64_t id, const ScanReport& report);

}  // namespace velmora
