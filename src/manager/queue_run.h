#pragma once
// Starting and stopping a queue, for the window's commands and the schedule.
// A started queue's `queued` downloads become eligible for the pump; a
// stopped queue leaves both the running and the busy set (so it never fires
// the queue-finished hook for the work it had), and its running downloads
// are killed with the stop intent requeue, so they come back `queued` and
// wait until the queue runs again. `main` may be stopped like any other.
//
// Each step takes one lock at a time: running queues, busy queues, then
// downloads; never nested. Any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manager/manager.h"

namespace velmora {

// Nothing when the settings have no queue of this id; else the queue runs and
// the pump follows.
void start_queue_jobs(const std::shared_ptr<Manager>& manager, std::string_view queue_id);

void stop_queue_jobs(Manager& manager, std::string_view queue_id);

// The ids of the running queues, in id order.
std::vector<std::string> running_queue_ids(Manager& manager);

}  // namespace velmora
