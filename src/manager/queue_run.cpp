/*
 * Turns queues on and off by editing the shared set of running queue ids, which the pump consults
 * when it picks downloads to start. Starting adds the id and pumps at once; stopping takes the id
 * out first and only then stops the queue's active downloads.
 */
#include "manager/queue_run.h"

#include <algorithm>
#include <string>

#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"

namespace velmora {
namespace {

// An id that isn't in the set leaves it unchanged, so stopping a queue twice does no harm.
void erase_queue(Guarded<QueueSet>& set, std::string_view queue_id) {
  auto queues = set.lock();
  if (auto it = queues->find(queue_id); it != queues->end()) queues->erase(it);
}

}  // namespace

void start_queue_jobs(const std::shared_ptr<Manager>& manager, std::string_view queue_id) {
  const Settings settings = manager->snapshot_settings();
  const bool known = std::ranges::any_of(settings.queues,
                                         [&](const Queue& queue) { return queue.id == queue_id; });
  if (!known) return;
  ManagerParts::running_queues(*manager).lock()->insert(std::string(queue_id));
  pump_queue(manager);
}

void stop_queue_jobs(Manager& manager, std::string_view queue_id) {
  erase_queue(ManagerParts::running_queues(manager), queue_id);
  erase_queue(ManagerParts::busy_queues(manager), queue_id);
  // Locked only after the id is gone: a pump that copied the older running set did so under this
  // lock, so the jobs it started are visible here and are stopped too.
  auto downloads = ManagerParts::downloads(manager).lock();
  for (auto& [id, entry] : *downloads) {
    if (entry.info.queue == queue_id && is_active(entry.info.state)) {
      stop_running_job(entry, StopIntent::requeue);
    }
  }
}

std::vector<std::string> running_queue_ids(Manager& manager) {
  auto running = ManagerParts::running_queues(manager).lock();
  return {running->begin(), running->end()};
}

}  // namespace velmora
