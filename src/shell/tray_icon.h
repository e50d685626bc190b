#pragma once
// The tray icon: a StatusNotifierItem of our own on the session bus (icon, title, live tooltip,
// activation) with its menu served through dbusmenu — open the window, pause all, resume all,
// quit. A left click on the icon raises the window; a right click opens the menu, which the
// desktop's panel draws. The icon is shown only while a StatusNotifierWatcher owns its name on
// the bus; a desktop without one has no tray (available() is false) and the program runs on
// without it. The item re-registers when a panel starts later.
//
// Main thread only, except available().

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_context.h"

typedef struct _GVariant GVariant;

namespace velmora {

inline constexpr const char* status_notifier_watcher_name = "org.kde.StatusNotifierWatcher";

struct TrayMenuTexts {
  std::string open, pause_all, resume_all, quit;
};

class TrayIcon {
 public:
  struct Handlers {
    std::function<void()> activate;                        // left click
    std::function<void(std::string_view item)> menu_item;  // "open", "pause_all", ...
  };

  // The error is one sentence; a session without a bus is no error (the icon then never shows).
  static std::expected<std::unique_ptr<TrayIcon>, std::string> build(const AppContext& context,
                                                                     Handlers handlers,
                                                                     const TrayMenuTexts& texts);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  bool available() const { return available_.load(); }
  void set_tooltip(std::string text);
  // The menu again with other texts (the language changed).
  void rebuild_menu(const TrayMenuTexts& texts);

  // The item's name on the bus, as the watcher was told it.
  const std::string& bus_name() const { return bus_name_; }

  // For the bus object: a left click, and the item's properties.
  void activate();
  GVariant* property(std::string_view name) const;

 private:
  struct Bus;
  TrayIcon(const AppContext& context, Handlers handlers);

  const AppContext& context_;
  Handlers handlers_;
  std::unique_ptr<Bus> bus_;
  std::string bus_name_;
  std::string tooltip_ = "Velmora";
  std::atomic<bool> available_{false};
};

}  // namespace velmora
