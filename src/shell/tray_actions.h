#pragma once
// What the tray does: its menu's items (open the window, pause all, resume all, quit) and the
// refresh of its tooltip every 2 s. Menu items run on the main thread; the tooltip task runs on the
// task runtime and hands each new text to the main thread.

#include <string_view>

#include "shell/app.h"

namespace velmora {

// The menu texts in the language of the moment.
TrayMenuTexts tray_menu_texts(const AppStates& states);

// "open", "pause_all", "resume_all", "quit"; any other id does nothing.
void on_tray_menu_event(App& app, std::string_view item);

// A left click on the icon: the main window comes forward.
void on_tray_icon_event(App& app);

// Sets the tooltip 2 s after it starts and then every 2 s, when its text changed.
void refresh_tray_tooltip(App& app);

}  // namespace velmora
