#pragma once
// MainWindow: the program's one window, labelled `main`: a GTK window holding the web view that
// shows the embedded page. It is created hidden; show() un-minimizes it, shows it and brings it to
// the front. Whether it is visible and whether it has the focus are kept in atomics from the
// window's own signals, so other threads read them without waiting for the main thread.
//
// A close request asks `on_close_request`: true refuses it (the window stays and may be hidden),
// false lets it go ahead; the window is then destroyed and `on_destroyed` runs. Navigation away
// from the page's own origin and new windows are refused, so a link dropped on the page reaches
// the page's drop handler and nowhere else. The view is no browser: no reload, no back or
// forward, and no context menu but a text field's editing items.
//
// Main thread only, except visible() and focused().

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "shell/page_calls.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace velmora {

class MainWindow {
 public:
  struct Hooks {
    std::function<bool()> on_close_request;
    std::function<void()> on_destroyed;
  };

  MainWindow(const AppContext& context, PageCalls& calls, Hooks hooks);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Un-minimizes, shows and focuses the window; each step is tried even when one before failed.
  void show();
  void hide();

  bool visible() const { return visible_.load(); }
  bool focused() const { return focused_.load(); }

  // Calls the page's event function with the event's name and its payload's JSON text.
  void deliver_event(const std::string& event, const std::string& payload_json);

  GtkWidget* widget() const { return window_; }

 private:
  struct Signals;
  void build_view();

  const AppContext& context_;
  PageCalls& calls_;
  Hooks hooks_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> visible_{false};
  std::atomic<bool> focused_{false};
};

}  // namespace velmora
