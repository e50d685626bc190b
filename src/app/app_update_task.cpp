#include "app/app_update_task.h"

#include <algorithm>

#include "app/shell_texts.h"

namespace velmora {
namespace {

struct Watch : std::enable_shared_from_this<Watch> {
  AppUpdateTaskParts parts;
  RunAfter run_after;
  AppUpdateTimings timings;

  Watch(AppUpdateTaskParts p, RunAfter r, AppUpdateTimings t)
      : parts(std::move(p)), run_after(std::move(r)), timings(t) {}

  void schedule(std::chrono::milliseconds delay, void (Watch::*step)()) {
    run_after(delay, [self = shared_from_this(), step] { ((*self).*step)(); });
  }

  void check() {
    auto offered = check_app_update(*parts.service, parts.current_version);
    if (!offered || !*offered) return schedule(timings.check_period, &Watch::check);
    offer = std::move(**offered);
    const Settings settings = parts.manager->snapshot_settings();
    if (!settings.auto_update) {
      if (offer.version != settings.skip_version) emit_app_update(parts.events, offer);
      return schedule(timings.check_period, &Watch::check);
    }
    install_when_idle();
  }

  void install_when_idle() {
    if (parts.manager->count_active_downloads() > 0) {
      return schedule(timings.busy_look_period, &Watch::install_when_idle);
    }
    parts.notifier.show(std::string(localize_text(parts.states, "updating")),
                        "Velmora " + offer.version);
    auto installed = install_app_update(*parts.service, *parts.manager, parts.events);
    if (!installed) {
      log_update_error("automatic update failed: " + installed.error().message);
      emit_app_update(parts.events, offer);
    }
    schedule(timings.check_period, &Watch::check);
  }

  AppUpdateInfo offer;  // the offer of the check under way
};

}  // namespace

void emit_app_update(EventEmitter& events, const AppUpdateInfo& info) {
  events.emit("app-update", write_app_update_info(info));
}

void watch_app_updates(AppUpdateTaskParts parts, RunAfter run_after, AppUpdateTimings timings) {
  auto watch = std::make_shared<Watch>(std::move(parts), std::move(run_after), timings);
  watch->schedule(timings.first_check_wait, &Watch::check);
}

}  // namespace velmora
