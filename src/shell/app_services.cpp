/*
 * Wires the App into the plain callbacks and references that the setup and self-update tasks take,
 * so those tasks need not know the App's type. Nearly every lambda holds the App by reference and
 * calls it only when the task does, so what it reports is the state at that moment. The tray is
 * built in its own helper, because that step can fail and has to store its result in the App.
 */
#include "shell/app_services.h"

#include "shell/app.h"
#include "shell/clipboard_watcher.h"
#include "shell/page_answered.h"
#include "shell/tray_actions.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// How long the start's own checks wait for the page; a start without a window has none.
constexpr auto page_start_limit = 10s;

std::expected<void, std::string> show_tray(App& app) {
  // The two callbacks hold the App by reference, so the icon must not deliver events after the App
  // is gone.
  auto tray = TrayIcon::build(app.context(),
                              {[&app] { on_tray_icon_event(app); },
                               [&app](std::string_view item) { on_tray_menu_event(app, item); }},
                              tray_menu_texts(app.states()));
  if (!tray) return std::unexpected(tray.error());
  // The App takes the icon over before the tooltip is refreshed; on a failed build neither step
  // runs.
  app.install_tray(std::move(*tray));
  refresh_tray_tooltip(app);
  return {};
}

}  // namespace

SetupServices setup_services(App& app) {
  return SetupServices{
      .context = app.context(),
      .runtime = app.shared_runtime(),
      .states = app.states(),
      .events = app.events(),
      .notifier = app.notifier(),
      .power = app.power(),
      .app_updates = app.app_update_service(),
      .test_clock = app.test_clock(),
      .user_is_looking = [&app] { return app.window_visible_and_focused(); },
      .request_show = [&app] { app.request_show(); },
      .show_main_window = [&app] { app.show_main_window(); },
      .quit = [&app](int code) { app.quit(code); },
      .on_exit = [&app](std::function<void()> step) { app.on_exit(std::move(step)); },
      .watch_clipboard =
          [&app](LinkHandover handover) { return watch_clipboard(app, std::move(handover)); },
      .show_tray = [&app] { return show_tray(app); },
      .announce_ready = [&app] { return app.announce_ready(); },
      .await_page_start = [] { wait_until_page_answered(page_start_limit); },
  };
}

SelfUpdateServices self_update_services(App& app) {
  return {[&app] { return app.states().find<Manager>(); },
          [&app] {
            // The window is looked up afresh at each call and may be null; no window counts as not
            // visible.
            MainWindow* window = app.main_window();
            return window != nullptr && window->visible();
          },
          [&app](int code) { app.quit(code); }};
}

}  // namespace velmora
