#include "manager/progress_report.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <variant>

#include "manager/commit.h"
#include "manager/manager_parts.h"

namespace velmora {
namespace {

// The entry of a running download; none when it is gone or not active.
DownloadEntry* find_active(DownloadMap& downloads, std::uint64_t id) {
  auto it = downloads.find(id);
  if (it == downloads.end() || !is_active(it->second.info.state)) return nullptr;
  return &it->second;
}

DownloadState phase_state(MediaPhase phase) {
  switch (phase) {
    case MediaPhase::merging:
      return DownloadState::merging;
    case MediaPhase::converting:
      return DownloadState::converting;
    case MediaPhase::finishing:
      break;
  }
  return DownloadState::finishing;
}

// What the user sees moves with every report.
void show_http_progress(DownloadInfo& info, const TransferSnapshot& snapshot) {
  info.downloaded = snapshot.downloaded;
  if (snapshot.total) info.total = snapshot.total;
  info.progress = progress_fraction(info.downloaded, info.total);
  info.speed = snapshot.speed;
  info.eta = seconds_left(info.downloaded, info.total, snapshot.speed);
  info.segments = snapshot.segments;
  info.connections = snapshot.connections;
  if (snapshot.restarted) info.warning = std::string(restarted_warning);
}

}  // namespace

std::optional<double> progress_fraction(std::uint64_t downloaded,
                                        std::optional<std::uint64_t> total) {
  if (!total || *total == 0) return std::nullopt;
  return std::min(static_cast<double>(downloaded) / static_cast<double>(*total), 1.0);
}

std::optional<std::uint64_t> seconds_left(std::uint64_t downloaded,
                                          std::optional<std::uint64_t> total,
                                          std::optional<double> speed) {
  if (!total || !speed || !(*speed > 0)) return std::nullopt;
  const std::uint64_t remaining = *total > downloaded ? *total - downloaded : 0;
  const double seconds = static_cast<double>(remaining) / *speed;
  // 2^64 as a double: anything at or above it does not fit.
  constexpr double limit = 18446744073709551616.0;
  if (!(seconds < limit)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(seconds);
}

void report_http_progress(HttpProgressContext& context, const TransferSnapshot& snapshot) {
  Manager& manager = context.manager();
  auto downloads = ManagerParts::downloads(manager).lock();
  DownloadEntry* entry = find_active(*downloads, context.id());
  if (!entry) return;

  show_http_progress(entry->info, snapshot);
  // The job is what a resume trusts, and other paths save it while the run goes on: it takes
  // segments only when their bytes are synced, as the engine keeps them at the end of a run.
  if (snapshot.on_disk) {
    if (auto* file = std::get_if<FileJob>(&entry->job)) {
      file->engine.segments = snapshot.segments;
      file->engine.total = snapshot.total;
    }
    manager.save_download(*entry);
  }
  manager.update_callback(entry->info);
}

void report_media_progress(Manager& manager, std::uint64_t id, const MediaProgress& event) {
  auto downloads = ManagerParts::downloads(manager).lock();
  DownloadEntry* entry = find_active(*downloads, id);
  if (!entry) return;

  DownloadInfo& info = entry->info;
  if (const auto* phase = std::get_if<MediaPhase>(&event)) {
    info.state = phase_state(*phase);
    info.speed.reset();
    info.eta.reset();
    commit_download(manager, *entry);
    return;
  }
  const auto& transfer = std::get<MediaTransfer>(event);
  info.state = DownloadState::downloading;
  info.downloaded = transfer.downloaded;
  info.speed = transfer.speed;
  info.eta = transfer.eta;
  info.part = transfer.part;
  info.parts = transfer.parts;
  if (transfer.total) info.total = transfer.total;
  info.progress = progress_fraction(info.downloaded, info.total);
  manager.update_callback(info);
}

}  // namespace velmora
