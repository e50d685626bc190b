#include "manager/queue_pump.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/log.h"
#include "manager/commit.h"
#include "manager/job_runner.h"
#include "manager/manager_parts.h"

namespace velmora {
namespace {

// Under `downloads`: the entry becomes a running job and its runner starts.
void start_job(const std::shared_ptr<Manager>& manager, std::uint64_t id, DownloadEntry& entry) {
  auto control = std::make_shared<JobControl>();
  control->set_limiters({manager->global_limiter(), manager->hourly_limiter(), entry.limiter});
  entry.control = control;
  entry.stop_intent = StopIntent::none;
  entry.info.state = DownloadState::downloading;
  entry.info.error.reset();
  entry.info.warning.reset();
  commit_download(*manager, entry);
  try {
    manager->runtime().spawn_blocking([manager, id, job = entry.job, control]() mutable {
      run_job(manager, id, std::move(job), std::move(control));
      // The run has ended and freed its place: the next queued download may start.
      pump_queue(manager);
    });
  } catch (const std::system_error& e) {
    // Without a thread the job never runs: the download waits in its queue again rather
    // than showing "downloading" for good.
    log_error(fmt::format("download #{} couldn't start: {}", id, e.what()));
    entry.control.reset();
    entry.info.state = DownloadState::queued;
    commit_download(*manager, entry);
  }
}

void start_jobs(const std::shared_ptr<Manager>& manager) {
  const std::uint64_t max = manager->snapshot_settings().max_concurrent;
  auto downloads = ManagerParts::downloads(*manager).lock();
  // Checked again under the lock that stop_all_jobs takes after begin_closing, so no job
  // starts after the exit has killed the running ones.
  if (manager->closing()) return;
  const std::uint64_t active = count_active(*downloads);
  if (active >= max) return;
  std::uint64_t slots = max - active;

  const QueueSet running = *ManagerParts::running_queues(*manager).lock();
  std::vector<std::pair<std::int64_t, std::uint64_t>> candidates;
  for (auto candidate : select_queued_candidates(*downloads, running))
    candidates.push_back(candidate);
  // Pairs compare by position (signed), then id (unsigned).
  std::ranges::sort(candidates);

  for (const auto& [queue_pos, id] : candidates) {
    if (slots == 0) break;
    start_job(manager, id, downloads->at(id));
    --slots;
  }
}

// Running queues that held work at the last pump and hold none now; the
// busy set is brought up to date on the way.
std::vector<Queue> find_finished_queues(Manager& manager, const std::vector<Queue>& queues) {
  std::vector<Queue> finished;
  auto downloads = ManagerParts::downloads(manager).lock();
  auto running = ManagerParts::running_queues(manager).lock();
  auto busy = ManagerParts::busy_queues(manager).lock();
  // Queues that hold a `queued` or active download.
  QueueSet pending;
  for (const auto& [id, entry] : *downloads) {
    if (entry.info.state < DownloadState::paused) pending.insert(entry.info.queue);
  }
  for (const Queue& queue : queues) {
    if (pending.contains(queue.id)) {
      if (running->contains(queue.id)) busy->insert(queue.id);
    } else if (busy->erase(queue.id) > 0) {
      finished.push_back(queue);
    }
  }
  return finished;
}

void complete_queues(Manager& manager) {
  const Settings settings = manager.snapshot_settings();
  for (const Queue& queue : find_finished_queues(manager, settings.queues)) {
    // `main` keeps running for good.
    if (queue.id != main_queue_id) ManagerParts::running_queues(manager).lock()->erase(queue.id);
    const auto hook = manager.queue_finished_hook();
    if (hook && *hook) (*hook)(queue);
  }
}

}  // namespace

void pump_queue(const std::shared_ptr<Manager>& manager) {
  if (manager->closing()) return;
  start_jobs(manager);
  complete_queues(*manager);
}

}  // namespace velmora
