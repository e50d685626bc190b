#pragma once
// src/app holds the program's plain C++ tasks: set-up, the program's own update, yt-dlp
// maintenance and subscription polling, when-done, download events, link hand-over and the helper
// check. None of them touches GTK or WebKit: each is handed a services struct (SetupServices,
// DownloadEventServices, WhenDoneServices, ...) that the shell fills in from its App
// (shell/app_services.h), so each runs in a test without a window. Set-up runs on the main
// thread, the tasks on the task runtime; the download events run under the Manager's downloads
// lock and therefore only enqueue.
//
// Set-up: the one step that builds everything the running program lives on, run once, in two
// parts: up to the Manager's build on a thread of its own while the window is built, the rest on
// the main thread when the loop is ready and before it handles anything else (begin_setup and
// finish_setup below; setup_app runs both in turn). In a fixed order it makes the
// data folder, takes the single-instance lock (platform/instance_lock.h), raises the descriptor
// limit and writes the run's first log line, opens the store, builds the Manager over the
// stored settings and downloads (interrupted ones come back paused), registers the application
// states the commands look up, starts the background tasks and the pipe server, and shows the main
// window unless an argument is exactly "--minimized". No page command is answered before the
// loop's first turn, so none sees a Manager without every stored download.
//
// The pipe's socket is bound and listening as soon as the lock is held, though it is served only
// at its step of finish_setup: whoever connects in between (a start that lost the lock, a second
// start, the browser's host) waits in the backlog with its request, however long the window's
// build and the store's read take, instead of finding nobody there and giving up.
//
// A start that finds the lock held by another process runs nothing more: it hands its link or a
// `show` to the holder over the pipe as a second start does (instance_handover.h), asks the
// program to quit with that exit code and returns success. A failing step returns its error at once
// and no later step runs; what was started stays started, since the program ends with it. The
// socket file goes when the program ends cleanly.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/app_context.h"
#include "app/link_handover.h"
#include "commands/app_states.h"
#include "commands/app_update.h"
#include "commands/event_emitter.h"
#include "core/clock.h"
#include "core/task_runtime.h"
#include "ipc/update_broadcast.h"
#include "ipc/wire/to_app.h"
#include "manager/manager.h"
#include "platform/desktop_notifier.h"
#include "platform/local_endpoint.h"
#include "platform/power_actions.h"

namespace velmora {

// What set-up builds on; the window side (shell/app_services.h) provides it, and every
// reference outlives the program's run.
struct SetupServices {
  const AppContext& context;
  std::shared_ptr<TaskRuntime> runtime;
  AppStates& states;
  EventEmitter& events;
  DesktopNotifier& notifier;
  PowerActions& power;
  std::shared_ptr<AppUpdateService> app_updates;
  // The tests' clock when they asked for one; nullptr otherwise.
  const Clock* test_clock = nullptr;
  // Whether the window is visible and focused; any thread, never waits.
  std::function<bool()> user_is_looking;
  // Brings the main window forward; any thread, returns at once.
  std::function<void()> request_show;
  // Shows the main window; main thread.
  std::function<void()> show_main_window;
  // Ends the run with an exit code; any thread.
  std::function<void(int)> quit;
  // Runs a step when the run has ended, before the process ends.
  std::function<void(std::function<void()>)> on_exit;
  // The window side's own steps, in set-up's order; each error is one sentence.
  std::function<std::expected<void, std::string>(LinkHandover)> watch_clipboard;
  std::function<std::expected<void, std::string>()> show_tray;
  std::function<std::expected<void, std::string>()> announce_ready;
  // Blocks until the page has started (its first command answered), or for a few seconds at
  // most, since a start without a window has no page; empty: returns at once. Any thread.
  std::function<void()> await_page_start;
};

// `link` is the first start's command-line request, taken once; `args` the whole argument list.
// Runs begin_setup and then finish_setup.
std::expected<void, std::string> setup_app(const SetupServices& app, std::optional<ipc::Add> link,
                                           std::span<const std::string_view> args);

// What the first part of set-up leaves for the rest: the data folder, the Manager built over the
// stored settings and downloads and not yet pumped, and the update broadcast; or, for a start
// that did not get the single-instance lock, only the exit code of its hand-over.
struct SetupStart {
  std::optional<int> handed_over;
  std::filesystem::path data;
  std::shared_ptr<Manager> manager;
  std::shared_ptr<ipc::UpdateBroadcast> updates;
  // The pipe's endpoint, taken with the lock and served by finish_setup; or why it can't be.
  std::expected<LocalListener, std::string> pipe_listener{std::unexpect, "not taken"};
};

// Set-up up to the Manager's build: the data folder, the lock, the start line, the store, the
// settings and downloads read. Of `app` it uses only the context, the runtime and the test
// clock (its callbacks are handed to the Manager, not called), and it touches neither the window
// nor the application states, so it may run on a thread of its own while the window and the web
// view are built (reading a large store takes about as long). On the main thread, finish_setup
// then goes on with the queue pump and every later step, in set-up's order.
std::expected<SetupStart, std::string> begin_setup(const SetupServices& app,
                                                   const std::optional<ipc::Add>& link);
std::expected<void, std::string> finish_setup(const SetupServices& app, SetupStart start,
                                              std::optional<ipc::Add> link,
                                              std::span<const std::string_view> args);

}  // namespace velmora
