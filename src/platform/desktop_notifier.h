#pragma once
// Desktop notifications (the freedesktop Notifications service, through libnotify). show() hands
// the notification over and returns at once: the exchange with the service runs on a thread of its
// own, because a session without a notification service may keep a call waiting for many seconds.
// A notification that cannot be shown is dropped without a word. Any thread.

#include <string>

#include "core/task_runtime.h"

namespace velmora {

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  virtual void show(std::string title, std::string body) = 0;
};

class LibnotifyNotifier : public DesktopNotifier {
 public:
  // `app_name` names the sender; `icon_name` is the icon theme name shown beside the text. The
  // exchanges run as blocking tasks of `runtime`, which must outlive the notifier.
  LibnotifyNotifier(std::string app_name, std::string icon_name, TaskRuntime& runtime);
  void show(std::string title, std::string body) override;

 private:
  std::string icon_name_;
  TaskRuntime& runtime_;
};

}  // namespace velmora
