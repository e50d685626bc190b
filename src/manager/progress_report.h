#pragma once
// Progress of a running job reaching the download: the HTTP engine's ticker
// hands a TransferSnapshot five times a second, the media job its phase
// changes and transfer reports. Both update the record and announce it
// through the update callback; an HTTP report reaches the job (what a resume
// trusts) and is saved only when the engine synced the part file for it
// (`on_disk`, at most once every 1.5 s per run), so no save, by this or any
// other path, stores segments whose bytes are not on the disk; a media
// transfer report is never saved, and a media phase change goes through the
// commit step (so it is logged and saved). A report for a download that is
// gone or no longer active is dropped.
//
// Both run under `downloads`; an HTTP report nests `store` inside it. Call
// them from any thread but never with a Manager lock held.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/http_engine.h"
#include "manager/manager.h"
#include "manager/media_engine.h"

namespace velmora {

inline constexpr std::string_view restarted_warning =
    "The file changed on the server, so the download started over.";

// What the reports of one HTTP run share: the download.
class HttpProgressContext {
 public:
  HttpProgressContext(Manager& manager, std::uint64_t id) : manager_(manager), id_(id) {}

  Manager& manager() const { return manager_; }
  std::uint64_t id() const { return id_; }

 private:
  Manager& manager_;
  const std::uint64_t id_;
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
