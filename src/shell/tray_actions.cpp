#include "shell/tray_actions.h"

#include <chrono>
#include <memory>

#include "app/shell_texts.h"
#include "commands/manager_state.h"
#include "manager/job_actions.h"
#include "shell/main_thread.h"
#include "shell/tray_tooltip.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// Counted under the downloads lock: no copy of a table that may hold many thousand records.
ActiveDownloads active_downloads(const Manager& manager) {
  ActiveDownloads active;
  manager.visit_downloads([&](const DownloadInfo& info) { active.add(info); });
  return active;
}

}  // namespace

TrayMenuTexts tray_menu_texts(const AppStates& states) {
  return {
      std::string(localize_text(states, "open")), std::string(localize_text(states, "pause_all")),
      std::string(localize_text(states, "resume_all")), std::string(localize_text(states, "quit"))};
}

void on_tray_menu_event(App& app, std::string_view item) {
  if (item == "open") {
    app.show_main_window();
  } else if (item == "quit") {
    app.quit(0);
  } else if (item == "pause_all" || item == "resume_all") {
    auto manager = app.states().find<Manager>();
    if (!manager) return;
    if (item == "pause_all") {
      pause_all_jobs(*manager);
    } else {
      resume_all_jobs(manager);
    }
  }
}

void on_tray_icon_event(App& app) {
  app.show_main_window();
}

void refresh_tray_tooltip(App& app) {
  // Touched by the passes only, which never overlap.
  auto last = std::make_shared<std::string>();
  auto first = std::make_shared<bool>(true);
  app.runtime().run_periodically(2s, [&app, last, first] {
    // The first pass comes 2 s after the start, not at once.
    if (std::exchange(*first, false)) return true;
    auto manager = app.states().find<Manager>();
    if (!manager) return true;
    std::string text =
        tray_tooltip_text(active_downloads(*manager), localize_text(app.states(), "downloading"));
    if (text == *last) return true;
    *last = text;
    run_on_main([&app, text = std::move(text)] {
      if (app.tray() != nullptr) app.tray()->set_tooltip(text);
    });
    return true;
  });
}

}  // namespace velmora
