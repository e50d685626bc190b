/*
 * Carries out the user's pause, resume and cancel, and the kill of all jobs at exit. Each
 * single-download action finds its entry under the downloads lock, then either signals the running
 * job or changes the state itself and commits it. The pause-all and resume-all actions collect ids
 * and call the single ones.
 */
#include "manager/job_actions.h"

#include <variant>

#include "manager/commit.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"
#include "manager/stopped_download_cleanup.h"

namespace velmora {
namespace {

// The ids of the downloads whose state is `wanted`, taken under the downloads lock alone.
template <class Pred>
std::vector<std::uint64_t> download_ids(Manager& manager, Pred wanted) {
  std::vector<std::uint64_t> ids;
  auto downloads = ManagerParts::downloads(manager).lock();
  for (const auto& [id, entry] : *downloads) {
    if (wanted(entry.info.state)) ids.push_back(id);
  }
  return ids;
}

}  // namespace

void stop_running_job(DownloadEntry& entry, StopIntent intent) {
  // Set before the kill, since the runner reads it once the engine returns. The last intent
  // written before then wins: a cancel that follows a pause ends cancelled.
  entry.stop_intent = intent;
  if (entry.control) entry.control->kill_job();
}

void pause_job(Manager& manager, std::uint64_t id) {
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return;
  DownloadEntry& entry = it->second;
  if (is_active(entry.info.state)) {
    stop_running_job(entry, StopIntent::pause);
  } else if (entry.info.state == DownloadState::queued) {
    entry.info.state = DownloadState::paused;
    commit_download(manager, entry);
  }
}

void resume_job(const std::shared_ptr<Manager>& manager, std::uint64_t id) {
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    auto it = downloads->find(id);
    if (it == downloads->end()) return;
    DownloadEntry& entry = it->second;
    const DownloadState state = entry.info.state;
    if (state != DownloadState::paused && state != DownloadState::error) return;
    entry.info.state = DownloadState::queued;
    entry.info.error.reset();
    // A resumed download uses the connection count set since it started.
    if (auto* file = std::get_if<FileJob>(&entry.job)) {
      // The settings lock is taken with downloads still held, so the lock ranks have to allow that
      // order; the temporary handle lets go at the end of the statement.
      file->engine.connections = ManagerParts::settings(*manager).lock()->connections;
    }
    commit_download(*manager, entry);
  }
  // Outside the block, so the downloads lock is already released when the pump runs.
  pump_queue(manager);
}

void cancel_job(const std::shared_ptr<Manager>& manager, std::uint64_t id) {
  auto downloads = ManagerParts::downloads(*manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return;
  DownloadEntry& entry = it->second;
  const DownloadState state = entry.info.state;
  if (is_active(state)) {
    stop_running_job(entry, StopIntent::cancel);
    return;
  }
  if (!is_stopped(state)) return;  // done or cancelled
  entry.info.state = DownloadState::cancelled;
  entry.info.speed.reset();
  entry.info.segments.reset();
  commit_download(*manager, entry);
  // `entry` refers into the map, so the lock stays held through this call.
  clean_up_after_cancel(manager, id, entry.job);
}

void pause_all_jobs(Manager& manager) {
  // The lock is free between the ids, so a download may have changed by its turn; pause_job checks
  // its state again.
  auto ids = download_ids(
      manager, [](DownloadState s) { return s == DownloadState::queued || is_active(s); });
  for (std::uint64_t id : ids)
    pause_job(manager, id);
}

void resume_all_jobs(const std::shared_ptr<Manager>& manager) {
  auto ids = download_ids(*manager, [](DownloadState s) { return s == DownloadState::paused; });
  for (std::uint64_t id : ids)
    resume_job(manager, id);
}

void stop_all_jobs(Manager& manager) {
  auto downloads = ManagerParts::downloads(manager).lock();
  for (auto& [id, entry] : *downloads) {
    // An intent already written stays, so a job being cancelled still ends cancelled.
    if (entry.control) entry.control->kill_job();
  }
}

bool shut_down_jobs(Manager& manager, std::chrono::nanoseconds timeout) {
  // Has to come before the kills, or the pump could start a job that stop_all_jobs has already
  // passed by.
  manager.begin_closing();
  stop_all_jobs(manager);
  return manager.wait_for_tasks(timeout);
}

}  // namespace velmora
