/*
 * Compares the local weekday and minute with each queue's schedule and starts or stops the queues
 * that match. The periodic task calls run_queue_schedule, which refreshes the speed limits and
 * then asks scheduled_action about each queue. The last moment handled lives in the QueueSchedule
 * that the task's closure shares, so it carries over from one pass to the next.
 */
#include "manager/queue_schedule.h"

#include <algorithm>

#include "manager/queue_run.h"
#include "manager/speed_limits.h"

namespace velmora {

ScheduleAction scheduled_action(const Schedule& schedule, int weekday, int minute_of_day) {
  if (!schedule.days.empty() && std::ranges::find(schedule.days, weekday) == schedule.days.end()) {
    return ScheduleAction::none;
  }
  // A start and a stop on the same minute: the start wins.
  if (schedule.start && *schedule.start == minute_of_day) return ScheduleAction::start;
  if (schedule.stop && *schedule.stop == minute_of_day) return ScheduleAction::stop;
  return ScheduleAction::none;
}

void QueueSchedule::run_queue_schedule(const std::shared_ptr<Manager>& manager) {
  const LocalTime now = manager->clock().local_time();
  // Minutes since midnight: 14:30 becomes 14 * 60 + 30 = 870. The weekday is part of the moment,
  // so the same minute a day later counts as new.
  const Moment moment{now.weekday, now.hour * 60 + now.minute};
  if (last_ == moment) return;
  last_ = moment;

  apply_speed_limits(*manager);
  const Settings settings = manager->snapshot_settings();
  for (const Queue& queue : settings.queues) {
    switch (scheduled_action(queue.schedule, moment.weekday, moment.minute)) {
      case ScheduleAction::start:
        start_queue_jobs(manager, queue.id);
        break;
      case ScheduleAction::stop:
        stop_queue_jobs(*manager, queue.id);
        break;
      case ScheduleAction::none:
        break;
    }
  }
}

void spawn_schedule_task(const std::shared_ptr<Manager>& manager) {
  auto schedule = std::make_shared<QueueSchedule>();
  manager->runtime().run_periodically(manager->timings().schedule_period,
                                      [weak = std::weak_ptr<Manager>(manager), schedule] {
                                        const std::shared_ptr<Manager> strong = weak.lock();
                                        // False ends the repetition; the strong handle above lasts
                                        // for one pass only.
                                        if (!strong) return false;
                                        schedule->run_queue_schedule(strong);
                                        return true;
                                      });
}

}  // namespace velmora
