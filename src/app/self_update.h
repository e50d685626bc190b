#pragma once
// The program's own update in the running program: the AppUpdateService the App holds from its
// start (the Linux updater made from the configuration for every check, over an HTTP client
// with the user's proxy settings once set-up has registered the Manager, and the restart into
// the new version).
// The restart runs the new `velmora` in the program's folder with execv, with "--minimized"
// when the window is not showing; when execv fails, the reason is logged and the program quits,
// so that the next start is the new version.

#include <functional>
#include <memory>

#include "app/app_context.h"
#include "commands/app_update.h"
#include "manager/manager.h"

namespace velmora {

// What the update service reaches besides the configuration; every member may be called from
// any thread.
struct SelfUpdateServices {
  // The Manager once set-up has registered it; null before that and while the program closes.
  std::function<std::shared_ptr<Manager>()> manager;
  // Whether the main window is showing.
  std::function<bool()> window_showing;
  // Ends the program with the exit code.
  std::function<void(int)> quit;
};

// `context` must outlive the service.
std::shared_ptr<AppUpdateService> make_app_update_service(const AppContext& context,
                                                          SelfUpdateServices services);

}  // namespace velmora
