/*
 * Keeps yt-dlp current through a chain of steps: the first records the helper's version and
 * selects the copy to use, then each pass decides afresh whether a check is due and schedules its
 * successor. The pending step holds the task, and with it the updater and the Manager.
 */
#include "app/ytdlp_maintenance.h"

#include <algorithm>
#include <utility>

#include "media/tool_run.h"
#include "ytdlp/ytdlp_update.h"

namespace velmora {
namespace {

// A check is due when the last one is at least 20 hours old.
constexpr std::int64_t check_age_ms = 71'999'999;

struct Maintenance : std::enable_shared_from_this<Maintenance> {
  std::shared_ptr<YtdlpUpdater> updater;
  std::shared_ptr<Manager> manager;
  RunAfter run_after;
  YtdlpMaintenanceTimings timings;

  void first_step() {
    // Without a version the step still goes on to select a copy and start the passes.
    if (auto version = run_helper_with_retry("yt-dlp", {"--version"}, updater->timings().tools)) {
      updater->keep_base_version(std::move(*version));
    }
    select_ytdlp_copy(*updater);
    schedule_pass(timings.first_pass_wait);
  }

  void pass() {
    const std::int64_t now = manager->clock().now_unix_ms();
    // The setting is read at each pass, so a change takes effect without a restart.
    if (manager->snapshot_settings().ytdlp_auto_update &&
        ytdlp_check_due(now, updater->read_state().last_check)) {
      (void)check_ytdlp_update(*updater, manager->get_http_client(), now);
    }
    schedule_pass(timings.pass_period);
  }

  void schedule_pass(std::chrono::milliseconds delay) {
    run_after(delay, [self = shared_from_this()] { self->pass(); });
  }
};

}  // namespace

bool ytdlp_check_due(std::int64_t now_ms, std::uint64_t last_check_ms) {
  const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  // The subtraction is unsigned: a last check later than `now`, as after the clock was set back,
  // would wrap to a huge age, so it counts as 0 and isn't due.
  const std::uint64_t age = last_check_ms > now ? 0 : now - last_check_ms;
  // An age of 72,000,000 ms, exactly 20 hours, is due; 71,999,999 ms is not.
  return age > static_cast<std::uint64_t>(check_age_ms);
}

void maintain_ytdlp(std::shared_ptr<YtdlpUpdater> updater, std::shared_ptr<Manager> manager,
                    RunAfter run_after, YtdlpMaintenanceTimings timings) {
  auto task = std::make_shared<Maintenance>();
  task->updater = std::move(updater);
  task->manager = std::move(manager);
  task->run_after = std::move(run_after);
  task->timings = timings;
  task->run_after(std::chrono::milliseconds(0), [task] { task->first_step(); });
}

}  // namespace velmora
