/*
 * The appear and vanish callbacks flip one atomic flag, false until the first report; they get a
 * raw pointer to the object, so the destructor ends the watch.
 */
#include "shell/tray_presence.h"

#include <gio/gio.h>

namespace velmora {

TrayPresence::TrayPresence() {
  watch_id_ = g_bus_watch_name(
      G_BUS_TYPE_SESSION, status_notifier_watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer data) {
        static_cast<TrayPresence*>(data)->available_ = true;
      },
      [](GDBusConnection*, const gchar*, gpointer data) {
        static_cast<TrayPresence*>(data)->available_ = false;
      },
      this, nullptr);
}

TrayPresence::~TrayPresence() {
  if (watch_id_ != 0) g_bus_unwatch_name(watch_id_);
}

}  // namespace velmora
