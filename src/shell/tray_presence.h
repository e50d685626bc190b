#pragma once
// Whether the desktop can show a tray icon at all: a StatusNotifierWatcher owns its name on the
// session bus. Watched for the whole run, so a panel that starts or stops later is noticed. A
// desktop without one has no tray, and whatever would hide the window into the tray minimizes it
// instead, so the window can always be brought back. Create and destroy on the main thread (the
// watch reports there); available() from any thread.

#include <atomic>

namespace velmora {

inline constexpr const char* status_notifier_watcher_name = "org.kde.StatusNotifierWatcher";

class TrayPresence {
 public:
  TrayPresence();
  ~TrayPresence();
  TrayPresence(const TrayPresence&) = delete;
  TrayPresence& operator=(const TrayPresence&) = delete;

  bool available() const { return available_.load(); }

 private:
  unsigned watch_id_ = 0;
  std::atomic<bool> available_{false};
};

}  // namespace velmora
