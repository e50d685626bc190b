#pragma once
// DownloadEntry: one download inside the Manager: the record the user sees
// (DownloadInfo), how it is carried out (Job), its queue position, its own
// rate limiter and, while a job runs, that job's control handle together with
// the reason it is being stopped. Entries live in the Manager's downloads map
// and are read and changed only under that map's lock.
//
// A job runs exactly while its entry holds a `control`; there is no other
// table of running jobs.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/clock.h"
#include "engine/job_control.h"
#include "engine/rate_limiter.h"
#include "manager/download_info.h"
#include "manager/job.h"

namespace velmora {

// Why a running job is being stopped, read once when its outcome is applied:
// none or pause end `paused`, cancel ends `cancelled` (files removed),
// requeue ends `queued`.
enum class StopIntent : std::uint8_t { none, pause, cancel, requeue };

struct DownloadEntry {
  DownloadInfo info;
  Job job;
  // The download's own limit: speedLimitKbps x 1024 bytes per second, burst 0.25 s.
  std::shared_ptr<RateLimiter> limiter;
  // The pump's sort key and the stored column; `info.queue_pos` mirrors it.
  std::int64_t queue_pos = 0;
  // Present from the start of a job until its outcome is applied.
  std::shared_ptr<JobControl> control;
  StopIntent stop_intent = StopIntent::none;
  // The state of the last state line written to the download's log.
  DownloadState logged_state = DownloadState::queued;
};

using DownloadMap = std::unordered_map<std::uint64_t, DownloadEntry>;

// How many downloads are in an active state (is_active). Under `downloads`.
std::uint64_t count_active(const DownloadMap& downloads);

// A download's own limiter with a full bucket: `speed_limit_kbps` KB/s
// (saturating; 0 = no limit) and a burst of 0.25 s.
std::shared_ptr<RateLimiter> make_download_limiter(std::uint64_t speed_limit_kbps,
                                                   const Clock& clock);

}  // namespace velmora
