#pragma once
// The self-update task, for the life of the process: 120 seconds after start and then every 12
// hours it asks the update feed whether a newer version is offered (check_app_update). A failed
// check is dropped without a word and tried again at the next turn; no offer does nothing.
//
// An offer is weighed against a settings snapshot taken after the check. With `autoUpdate` off
// the page is told ("app-update" with the AppUpdateInfo), unless the offered version is exactly
// the `skipVersion` the user chose. With `autoUpdate` on (skipVersion then counts for nothing)
// the task looks at the downloads every 60 seconds until none is active, shows the notification
// "Updating Velmora" / "Velmora <version>" and installs (install_app_update), which restarts the
// program into the new version; an installation that fails (another one under way included)
// writes "automatic update failed: " and the reason to the log and tells the page as above, so
// the user can install from the window. An offer is announced again at every later check while
// it is offered and not skipped.
//
// Steps run through a RunAfter (ytdlp_maintenance.h): the program's runs each as a blocking task
// once its delay has passed; tests pass their own. The steps of the task never overlap.

#include <chrono>
#include <memory>
#include <string>

#include "app/run_after.h"
#include "commands/app_states.h"
#include "commands/app_update.h"
#include "commands/event_emitter.h"
#include "manager/manager.h"
#include "platform/desktop_notifier.h"

namespace velmora {

struct AppUpdateTimings {
  std::chrono::milliseconds first_check_wait{120'000};
  std::chrono::milliseconds check_period{43'200'000};
  std::chrono::milliseconds busy_look_period{60'000};
};

// What the task reaches; the references must outlive it (the program's App does).
struct AppUpdateTaskParts {
  std::shared_ptr<AppUpdateService> service;
  std::shared_ptr<Manager> manager;
  EventEmitter& events;
  DesktopNotifier& notifier;
  const AppStates& states;  // for the notification's language
  std::string current_version;
};

// Emits "app-update" with `info` to every window.
void emit_app_update(EventEmitter& events, const AppUpdateInfo& info);

// Schedules the first check `first_check_wait` from now.
void watch_app_updates(AppUpdateTaskParts parts, RunAfter run_after, AppUpdateTimings timings = {});

}  // namespace velmora
