#pragma once
// Progress of a running job reaching the download: the HTTP engine's ticker
// hands a TransferSnapshot five times a second, the media job its phase
// changes and transfer reports. Both update the record and announce it
// through the update callback; an HTTP report is saved at most once every
// `progress_save_interval` (1.5 s) per run, a media transfer report never,
// and a media phase change goes through the commit step (so it is logged and
// saved). A report for a download that is gone or no longer active is
// dropped.
//
// Both run under `downloads`; an HTTP report nests the run's last-save lock
// and then `store` inside it. Call them from any thread but never with a
// Manager lock held.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/http_engine.h"
#include "manager/lock_rank.h"
#include "manager/manager.h"
#include "manager/media_engine.h"

namespace velmora {

inline constexpr std::string_view restarted_warning =
    "The file changed on the server, so the download started over.";

// What the reports of one HTTP run share: the download and the time of the
// last save, which starts at the moment the run began.
class HttpProgressContext {
 public:
  HttpProgressContext(Manager& manager, std::uint64_t id);

  Manager& manager() const { return manager_; }
  std::uint64_t id() const { return id_; }

  // True (and the clock restarted) when the last save is at least the save
  // interval ago.
  bool save_due();

 private:
  Manager& manager_;
  const std::uint64_t id_;
  RankedMutex last_save_mutex_{LockRank::job_last_save};
  std::chrono::steady_clock::time_point last_save_;
};

void report_http_progress(HttpProgressContext& context, const TransferSnapshot& snapshot);

void report_media_progress(Manager& manager, std::uint64_t id, const MediaProgress& event);

// downloaded / total, at most 1; none without a non-zero total.
std::optional<double> progress_fraction(std::uint64_t downloaded,
                                        std::optional<std::uint64_t> total);
// Whole seconds left at `speed`, clamped to 64 bits; none without a total or
// a speed above 0.
std::optional<std::uint64_t> seconds_left(std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total,
                                          std::optional<double> speed);

}  // namespace velmora
