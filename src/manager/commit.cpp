/*
 * Carries a changed download to its log, its stored row and the update callback, in that order.
 * entry.logged_state decides whether a line is due, and the Manager's clock stamps both the line
 * and finished_at. Everything works on the entry in place, so the caller's lock has to last for
 * the whole call.
 */
#include "manager/commit.h"

#include <fmt/format.h>

#include <algorithm>

#include "manager/lock_rank.h"
#include "manager/manager.h"

namespace velmora {
namespace {

// A negative clock is raised to 0 before the cast; -1 would otherwise become 18446744073709551615.
std::uint64_t unix_ms_now(const Clock& clock) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_unix_ms(), 0));
}

}  // namespace

std::string state_line(const DownloadInfo& info) {
  switch (info.state) {
    case DownloadState::queued:
      return "Waiting in the queue";
    case DownloadState::downloading:
      return "Downloading";
    case DownloadState::merging:
      return "Merging video and audio";
    case DownloadState::converting:
      return "Converting";
    case DownloadState::finishing:
      return "Finishing";
    case DownloadState::paused:
      return "Paused";
    case DownloadState::done:
      if (!info.warning || info.warning->empty()) return "Finished";
      return fmt::format("Finished ({})", *info.warning);
    case DownloadState::error:
      return fmt::format("Failed: {}",
                         info.error && !info.error->empty() ? *info.error : "unknown error");
    case DownloadState::cancelled:
      return "Cancelled";
  }
  return {};
}

void push_log_entry(DownloadEntry& entry, std::string text, const Clock& clock) {
  push_log_line(entry.info, unix_ms_now(clock), std::move(text));
}

void commit_download(Manager& manager, DownloadEntry& entry) {
  require_lock(LockRank::downloads, "the commit step");
  DownloadInfo& info = entry.info;
  // A fresh entry has logged_state queued, so committing it while still queued adds no line.
  if (info.state != entry.logged_state) {
    entry.logged_state = info.state;
    // A time already set is kept, so a second arrival at done does not move it.
    if (info.state == DownloadState::done && !info.finished_at) {
      info.finished_at = unix_ms_now(manager.clock());
    }
    push_log_entry(entry, state_line(info), manager.clock());
  }
  // The save follows the log line and the time, so the row holds both.
  manager.save_download(entry);
  manager.update_callback(info);
}

}  // namespace velmora
