/*
 * Starts libnotify once per notifier and sends each notification from a blocking task of the
 * runtime.
 */
#include "platform/desktop_notifier.h"

#include <libnotify/notify.h>

namespace velmora {

LibnotifyNotifier::LibnotifyNotifier(std::string app_name, std::string icon_name,
                                     TaskRuntime& runtime)
    : icon_name_(std::move(icon_name)), runtime_(runtime) {
  notify_init(app_name.c_str());
}

void LibnotifyNotifier::show(std::string title, std::string body) {
  // Captures copies and not `this`, so a task still waiting doesn't touch the notifier's members.
  runtime_.spawn_blocking([title = std::move(title), body = std::move(body), icon = icon_name_] {
    NotifyNotification* note = notify_notification_new(title.c_str(), body.c_str(), icon.c_str());
    notify_notification_show(note, nullptr);
    g_object_unref(note);
  });
}

}  // namespace velmora
