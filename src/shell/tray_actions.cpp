#include "shell/tray_actions.h"

#include <chrono>
#include <memory>
#include <vector>

#include "app/shell_texts.h"
#include "commands/manager_state.h"
#include "manager/job_actions.h"
#include "shell/main_thread.h"
#include "shell/tray_tooltip.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The ids of the downloads in `states`, in table order, taken under the downloads lock alone.
template <class Pred>
std::vector<std::uint64_t> download_ids(Manager& manager, Pred wanted) {
  std::vector<std::uint64_t> ids;
  auto downloads = manager.downloads().lock();
  for (const auto& [id, entry] : *downloads) {
    if (wanted(entry.info.state)) ids.push_back(id);
  }
  return ids;
}

// Counted under the downloads lock: no copy of a table that may hold many thousand records.
ActiveDownloads active_downloads(Manager& manager) {
  ActiveDownloads active;
  auto downloads = manager.downloads().lock();
  for (const auto& [id, entry] : *downloads)
    active.add(entry.info);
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
      auto ids = download_ids(
          *manager, [](DownloadState s) { return s == DownloadState::queued || is_active(s); });
      for (std::uint64_t id : ids)
        pause_job(*manager, id);
    } else {
      auto ids = download_ids(*manager, [](DownloadState s) { return s == DownloadState::paused; });
      for (std::uint64_t id : ids)
        resume_job(manager, id);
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
