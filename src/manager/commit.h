#pragma once
// The commit step: every change of a download that others must see goes
// through commit_download, so that the window, the pipe clients, the store
// and the download's own log never disagree about its state. When the state
// differs from the last one logged it writes the state line ("Downloading",
// "Paused", "Finished (…)", "Failed: …", …) and, on entering `done`, stamps
// `finishedAt` once; then it saves the row and calls the update callback.
// A change that leaves the state as it was is saved and announced without a
// line.
//
// commit_download runs while its caller holds the Manager's `downloads` lock
// (checked; a call without it aborts) and takes `store` inside it. Nothing
// here fails towards the caller: a failed save is logged by the store and the
// next save writes the row again.

#include <string>
#include <string_view>

#include "core/clock.h"
#include "manager/download_entry.h"

namespace velmora {

class Manager;

// The log line of the state the download is in now.
std::string state_line(const DownloadInfo& info);

// Adds a line stamped with the clock's Unix milliseconds (0 before 1970),
// keeping the newest 100.
void push_log_entry(DownloadEntry& entry, std::string text, const Clock& clock);

void commit_download(Manager& manager, DownloadEntry& entry);

}  // namespace velmora
