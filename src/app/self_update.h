#pragma once
// The program's own update in the running program: the App holds the AppUpdateService from its
// start (the Linux updater made from the configuration for every check, over an HTTP client
// with the user's proxy settings once set-up has registered the Manager, and the restart into
// the new version); set-up starts the self-update task.
// The restart runs the new `velmora` in the program's folder with execv, with "--minimized"
// when the window is not showing; when execv fails, the reason is logged and the program quits,
// so that the next start is the new version. Main thread, once, from set-up.

#include <memory>

#include "commands/app_update.h"
#include "manager/manager.h"
#include "shell/app.h"

namespace velmora {

std::shared_ptr<AppUpdateService> make_app_update_service(App& app);

void start_self_update(App& app, std::shared_ptr<Manager> manager);

}  // namespace velmora
