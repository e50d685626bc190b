#pragma once
// The yt-dlp maintenance task, for the life of the process. Its first step asks the yt-dlp copy
// shipped with the program for its version (before any updated copy is selected, so the answer
// is the shipped copy's), keeps it in the updater and chooses the copy to run. Then, 60 seconds
// later and every 6 hours after each pass, a pass takes the time and a fresh settings snapshot
// and, when `ytdlpAutoUpdate` is on and the last check (update.json) lies more than 71,999,999 ms
// back (one in the future lies 0 ms back), runs one update check with the Manager's current HTTP
// client and waits for it; its outcome is not used.
//
// Steps run through a RunAfter (run_after.h); the steps of one task never overlap.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/run_after.h"
#include "manager/manager.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

struct YtdlpMaintenanceTimings {
  std::chrono::milliseconds first_pass_wait{60'000};
  std::chrono::milliseconds pass_period{21'600'000};
};

// A last check at `last_check_ms` is old enough for another one at `now_ms`.
bool ytdlp_check_due(std::int64_t now_ms, std::uint64_t last_check_ms);

// Schedules the first step at once (a delay of 0).
void maintain_ytdlp(std::shared_ptr<YtdlpUpdater> updater, std::shared_ptr<Manager> manager,
                    RunAfter run_after, YtdlpMaintenanceTimings timings = {});

}  // namespace velmora
