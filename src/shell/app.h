#pragma once
// App: the running desktop application — the window toolkit's loop on the main thread, the task
// runtime beside it, the registry of application states, the page's events, the main window and
// the desktop services the shell and the commands use (notifications, the link opener, the file
// manager's "show in folder", the file dialogs, logind's power actions, the secret store, the
// tray icon, the program's install places). It is the CommandHost that commands see.
//
// Lifecycle: build() makes the window (hidden) and the bridges; run() runs the loop until quit()
// or the window's real close, answers every file dialog still open with none, then stops every
// job through the Manager's shutdown path and returns the loop's exit code. The App lives until
// the process ends.
//
// Threads: the CommandHost members, notifier(), power(), quit(), request_show() and the window
// questions from any thread; everything else on the main thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/app_context.h"
#include "commands/app_update.h"
#include "commands/command_host.h"
#include "diagnostics/problem_reports.h"
#include "platform/desktop_notifier.h"
#include "platform/item_revealer.h"
#include "platform/link_opener.h"
#include "platform/power_actions.h"
#include "shell/gtk_file_dialogs.h"
#include "shell/main_window.h"
#include "shell/page_calls.h"
#include "shell/page_events.h"
#include "shell/test_bridge.h"
#include "shell/tray_icon.h"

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
  void set_start_with_windows(bool on) override;
  void rebuild_tray_menu() override;
  const InstallPlaces& install_places() const override { return context_.install_places; }
  const ProblemReports& problem_reports() const override { return *reports_; }
  AppUpdateService& app_updates() override { return *app_updates_; }
  const std::shared_ptr<AppUpdateService>& app_update_service() const { return app_updates_; }

  const AppContext& context() const { return context_; }
  DesktopNotifier& notifier() { return *notifier_; }
  PowerActions& power() { return power_; }
  // The tray icon once set-up built it; nullptr before.
  TrayIcon* tray() { return tray_.get(); }
  void install_tray(std::unique_ptr<TrayIcon> tray) { tray_ = std::move(tray); }

  // The window and, when the environment asks for it, the test bridge. The error is one sentence.
  std::expected<void, std::string> build();

  // Set-up is done: tells whoever waits for the program (the test bridge's address file).
  std::expected<void, std::string> announce_ready();

  // Runs the loop until it is told to end; the exit code.
  int run();
  // Ends the loop with `code`.
  void quit(int code);
  // Runs `step` when the loop has ended and the jobs are stopped, before the process ends.
  void on_exit(std::function<void()> step) { exit_steps_.push_back(std::move(step)); }

  // Un-minimizes, shows and focuses the main window, when there is one.
  void show_main_window();
  // The same from any thread.
  void request_show();

  MainWindow* main_window() { return window_.get(); }
  // The test clock, when the tests asked for one (test_clock.h); nullptr otherwise.
  TestClock* test_clock() { return test_clock_.get(); }
  // Whether the user is looking at the window; any thread (the window keeps both in atomics).
  bool window_visible_and_focused() const;
  bool window_focused() const;

 private:
  bool on_main_window_event();
  void on_run_event();

  AppContext context_;
  std::shared_ptr<TaskRuntime> runtime_;
  AppStates states_;
  PageEvents events_;
  DesktopLinkOpener opener_;
  FileManagerRevealer revealer_{opener_};
  GtkFileDialogs dialogs_;
  LogindPowerActions power_;
  std::unique_ptr<DesktopNotifier> notifier_;
  std::unique_ptr<TrayIcon> tray_;
  std::shared_ptr<ProblemReports> reports_;
  std::shared_ptr<AppUpdateService> app_updates_;
  PageCalls calls_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<TestClock> test_clock_;
  std::unique_ptr<TestBridge> test_bridge_;
  std::vector<std::function<void()>> exit_steps_;  // main thread
  GMainLoop* loop_ = nullptr;
  std::atomic<int> exit_code_{0};
};

// Set by the first close request that sends the window away; never reset.
bool take_first_tray_notice();

}  // namespace velmora
