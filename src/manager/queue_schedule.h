#pragma once
// The queue schedule: a periodic task that starts and stops queues on the
// exact minute their `Schedule` names and re-evaluates the speed limits once
// a minute. A pass acts only when the local weekday or minute differs from
// the previous pass (the first pass always acts): a queue whose `days` is
// empty or holds today's weekday is started when `start` is this minute,
// else stopped when `stop` is. A start or stop minute that no pass sees has
// no later effect, and a schedule with equal start and stop only starts.
//
// The task runs its first pass at once and then every `schedule_period`
// (15 s) on the Manager's task runtime; it holds only a weak handle of the
// Manager between passes and ends when the Manager is gone. A QueueSchedule
// itself is used by one pass at a time.

#include <memory>
#include <optional>

#include "core/clock.h"
#include "manager/manager.h"
#include "settings/settings.h"

namespace velmora {

enum class ScheduleAction : std::uint8_t { none, start, stop };

// What `schedule` asks for on `weekday` (0 Sunday) at `minute_of_day`.
ScheduleAction scheduled_action(const Schedule& schedule, int weekday, int minute_of_day);

class QueueSchedule {
 public:
  // One turn of the schedule task at the Manager clock's local time.
  void run_queue_schedule(const std::shared_ptr<Manager>& manager);

 private:
  struct Moment {
    int weekday;
    int minute;
    bool operator==(const Moment&) const = default;
  };
  std::optional<Moment> last_;
};

// Starts the schedule task for `manager`.
void spawn_schedule_task(const std::shared_ptr<Manager>& manager);

}  // namespace velmora
