#pragma once
// App: the running desktop application — the window toolkit's loop on the main thread, the task
// runtime beside it, the registry of application states, the page's events, the main window and
// the desktop services the shell and the commands use (notifications, the link opener, the file
// manager's "show in folder", the file dialogs, logind's power actions, the secret store, the
// tray's presence). It is the CommandHost that commands see.
//
// Lifecycle: build() makes the window (hidden) and the bridges; run() runs the loop until quit()
// or the window's real close, answers every file dialog still open with none, then stops every
// job through the Manager's shutdown path and returns the loop's exit code. The App lives until
// the process ends.
//
// Threads: the CommandHost members, notifier(), power(), quit(), request_show() and
// set_tray_menu_builder() from any thread; everything else on the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "commands/command_host.h"
#include "platform/desktop_notifier.h"
#include "platform/item_revealer.h"
#include "platform/link_opener.h"
#include "platform/power_actions.h"
#include "shell/app_context.h"
#include "shell/gtk_file_dialogs.h"
#include "shell/main_window.h"
#include "shell/page_calls.h"
#include "shell/page_events.h"
#include "shell/test_bridge.h"
#include "shell/tray_presence.h"

typedef struct _GMainLoop GMainLoop;

namespace velmora {

class App : public CommandHost {
 public:
  App(AppContext context, std::shared_ptr<TaskRuntime> runtime);
  ~App() override;

  AppStates& states() override { return states_; }
  TaskRuntime& runtime() override { return *runtime_; }
  const std::shared_ptr<TaskRuntime>& shared_runtime() const { return runtime_; }
  EventEmitter& events() override { return events_; }
  const AppIdentity& identity() const override { return context_.identity; }
  LinkOpener& opener() override { return opener_; }
  ItemRevealer& revealer() override { return revealer_; }
  FileDialogs& file_dialogs() override { return dialogs_; }
  SecretStore& secrets() override;
  void set_start_with_session(bool on) override;
  void rebuild_tray_menu() override;

  const AppContext& context() const { return context_; }
  DesktopNotifier& notifier() { return *notifier_; }
  PowerActions& power() { return power_; }
  const TrayPresence& tray() const { return *tray_; }

  // The window and, when the environment asks for it, the test bridge. The error is one sentence.
  std::expected<void, std::string> build();

  // Runs the loop until it is told to end; the exit code.
  int run();
  // Ends the loop with `code`.
  void quit(int code);

  // Un-minimizes, shows and focuses the main window, when there is one.
  void show_main_window();
  // The same from any thread.
  void request_show();

  MainWindow* main_window() { return window_.get(); }

  // What builds the tray menu again in the current language, once there is a tray icon; it runs
  // on the main thread. Until it is set, rebuild_tray_menu() does nothing.
  void set_tray_menu_builder(std::function<void()> build);

 private:
  bool on_close_request();
  void stop_jobs_at_exit();

  AppContext context_;
  std::shared_ptr<TaskRuntime> runtime_;
  AppStates states_;
  PageEvents events_;
  DesktopLinkOpener opener_;
  FileManagerRevealer revealer_{opener_};
  GtkFileDialogs dialogs_;
  LogindPowerActions power_;
  std::mutex tray_menu_mutex_;
  std::shared_ptr<const std::function<void()>> tray_menu_builder_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<TrayPresence> tray_;
  PageCalls calls_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TestBridge> test_bridge_;
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_{0};
};

// Set by the first close request that sends the window away; never reset.
bool take_first_tray_notice();

}  // namespace velmora
