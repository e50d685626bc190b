#include "shell/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>

#include "app/problem_reports_setup.h"
#include "app/self_update.h"
#include "app/shell_texts.h"
#include "commands/manager_state.h"
#include "core/test_knobs.h"
#include "manager/job_actions.h"
#include "platform/autostart.h"
#include "platform/secret_service_store.h"
#include "shell/app_services.h"
#include "shell/main_thread.h"
#include "shell/page_answered.h"
#include "shell/tray_actions.h"

namespace velmora {
namespace {

std::atomic<bool> tray_notice_shown{false};

// Jobs get this long to end at exit before the process goes anyway.
constexpr std::chrono::seconds exit_wait{10};

}  // namespace

bool take_first_tray_notice() {
  return !tray_notice_shown.exchange(true);
}

App::App(AppContext context, std::shared_ptr<TaskRuntime> runtime)
    : context_(std::move(context)),
      runtime_(std::move(runtime)),
      dialogs_(
          [this]() -> GtkWindow* { return window_ ? GTK_WINDOW(window_->widget()) : nullptr; }),
      notifier_(std::make_unique<LibnotifyNotifier>(std::string(context_.identity.name),
                                                    context_.icon_name, *runtime_)),
      reports_(make_problem_reports(context_)),
      app_updates_(make_app_update_service(context_, self_update_services(*this))),
      calls_(*this, context_, opener_) {
  loop_ = g_main_loop_new(nullptr, FALSE);
  if (const TestKnobs knobs = read_test_knobs(); knobs.bridge_file && knobs.test_clock)
    test_clock_ = std::make_unique<TestClock>();
}

App::~App() {
  tray_.reset();
  test_bridge_.reset();
  window_.reset();
  g_main_loop_unref(loop_);
}

std::expected<void, std::string> App::build() {
  if (!context_.icon_theme_folder.empty()) {
    gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(),
                                      context_.icon_theme_folder.c_str());
  }
  window_ = std::make_unique<MainWindow>(
      context_, calls_,
      MainWindow::Hooks{[this] { return on_main_window_event(); }, [this] { quit(0); }});
  // Realized (not shown) now, while set-up's first part reads the store: showing it, set-up's
  // last step, then only maps it.
  gtk_widget_realize(window_->widget());
  events_.add_sink([this](const std::string& event, const std::string& payload) {
    run_on_main([this, event, payload] {
      if (window_) window_->deliver_event(event, payload);
    });
  });
  if (const TestKnobs knobs = read_test_knobs(); knobs.bridge_file) {
    auto bridge = TestBridge::start(*knobs.bridge_file, calls_, test_clock_.get());
    if (!bridge) return std::unexpected(bridge.error());
    test_bridge_ = std::move(*bridge);
    events_.add_sink(test_bridge_->event_sink());
  }
  // A terminal's Ctrl+C or a session's TERM ends the program as a quit from the tray does.
  for (int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer data) -> gboolean {
          static_cast<App*>(data)->quit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  return {};
}

std::expected<void, std::string> App::announce_ready() {
  if (test_bridge_) return test_bridge_->announce();
  return {};
}

int App::run() {
  g_main_loop_run(loop_);
  dialogs_.close_all();
  on_run_event();
  for (auto& step : exit_steps_)
    step();
  return exit_code_.load();
}

void App::quit(int code) {
  exit_code_ = code;
  g_main_loop_quit(loop_);
}

void App::show_main_window() {
  if (window_) window_->show();
}

SecretStore& App::secrets() {
  return session_secret_store();
}

void App::set_start_with_windows(bool on) {
  velmora::set_start_with_windows(on);
}

void App::rebuild_tray_menu() {
  // The texts are looked up on the main thread, in the language now in force.
  run_on_main([this] {
    if (tray_) tray_->rebuild_menu(tray_menu_texts(states_));
  });
}

bool App::window_visible_and_focused() const {
  return window_ && window_->visible() && window_->focused();
}

bool App::window_focused() const {
  return window_ && window_->focused();
}

void App::request_show() {
  run_on_main([this] { show_main_window(); });
}

bool App::on_main_window_event() {
  auto manager = states_.find<Manager>();
  // With no tray nothing could bring a hidden window back, and the window has no Quit: the close
  // goes ahead and ends the program, as it does with closing to the tray turned off.
  const bool tray = tray_ && tray_->available();
  if (!manager || !manager->snapshot_settings().close_to_tray || !tray) return false;
  window_->hide();
  if (take_first_tray_notice()) {
    notifier_->show(std::string(localize_text(states_, "tray_title")),
                    std::string(localize_text(states_, "tray_body")));
  }
  return true;
}

void App::on_run_event() {
  auto manager = states_.find<Manager>();
  if (manager) manager->begin_closing();
  // The tool check waiting for the page's start finds the program closing and ends, instead of
  // holding the exit below until its wait runs out.
  stop_waiting_for_page();
  if (manager) shut_down_jobs(*manager, exit_wait);
}

}  // namespace velmora
