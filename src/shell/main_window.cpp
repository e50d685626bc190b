#include "shell/main_window.h"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/startup_trace.h"
#include "shell/page_schemes.h"
#include "shell/table_drawn_probe.h"

namespace velmora {

struct MainWindow::Signals {
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    return self->hooks_.on_close_request && self->hooks_.on_close_request() ? TRUE : FALSE;
  }

  static void destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    self->visible_ = false;
    self->focused_ = false;
    if (self->hooks_.on_destroyed) self->hooks_.on_destroyed();
  }

  static gboolean mapped(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MainWindow*>(data)->visible_ = true;
    trace_startup_moment("window-shown");
    return FALSE;
  }

  static gboolean unmapped(GtkWidget*, GdkEvent*, gpointer data) {
    static_cast<MainWindow*>(data)->visible_ = false;
    return FALSE;
  }

  static void active_changed(GObject* window, GParamSpec*, gpointer data) {
    static_cast<MainWindow*>(data)->focused_ = gtk_window_is_active(GTK_WINDOW(window));
  }

  // The page's theme ("light", "dark" or "system"): what the toolkit draws for the page (a
  // select's list of options) follows it; "system" gives the desktop's own preference back.
  static void theme_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* theme = jsc_value_to_string(value);
    GtkSettings* toolkit = gtk_settings_get_default();
    // The desktop's preference, read once before the page first changes it.
    static const gboolean desktop_dark = [toolkit] {
      gboolean dark = FALSE;
      g_object_get(toolkit, "gtk-application-prefer-dark-theme", &dark, nullptr);
      return dark;
    }();
    const std::string_view chosen = theme;
    const gboolean dark = chosen == "dark" ? TRUE : chosen == "light" ? FALSE : desktop_dark;
    g_object_set(toolkit, "gtk-application-prefer-dark-theme", dark, nullptr);
    g_free(theme);
  }

  // Only the page itself may be shown; a dropped link or a clicked one goes nowhere. The page is
  // an application, not a document: a reload (by key or menu) would lose its state, and it
  // keeps no history to go back or forward in.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      std::string_view target = uri != nullptr ? uri : "";
      if (kind != WEBKIT_NAVIGATION_TYPE_RELOAD && kind != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD &&
          target.starts_with(fmt::format("{}/", page_origin))) {
        webkit_policy_decision_use(decision);
        return TRUE;
      }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // No browser menu (Back, Reload, Inspect...); a text field keeps its editing items.
  static gboolean context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                               WebKitHitTestResult* hit, gpointer) {
    if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    for (GList* at = items; at != nullptr; at = at->next) {
      auto* item = static_cast<WebKitContextMenuItem*>(at->data);
      if (!is_editing_action(webkit_context_menu_item_get_stock_action(item)))
        webkit_context_menu_remove(menu, item);
    }
    g_list_free(items);
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
  }

  static bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        return true;
      default:
        return false;
    }
  }
};

MainWindow::MainWindow(const AppContext& context, PageCalls& calls, Hooks hooks)
    : context_(context), calls_(calls), hooks_(std::move(hooks)) {
  const WindowConfig& config = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, std::string(config.title).c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  GdkGeometry geometry{};
  geometry.min_width = config.min_width;
  geometry.min_height = config.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (!context_.icon_name.empty()) gtk_window_set_icon_name(window, context_.icon_name.c_str());

  g_signal_connect(window_, "delete-event", G_CALLBACK(Signals::delete_event), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(Signals::destroyed), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(Signals::mapped), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(Signals::unmapped), this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(Signals::active_changed), this);
  trace_startup_moment("view-building");
  build_view();
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

void MainWindow::build_view() {
  WebKitWebContext* web_context = webkit_web_context_get_default();
  // The view shows one local page: no memory cache sized for browsing many sites.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_schemes(web_context);
  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  attach_page_calls(view_, calls_);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // The page never navigates away, so nothing is kept for going back to it.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // A list of downloads needs no GPU: drawing in software keeps the program's own process small
  // (no GL driver loaded into it) and works alike on every desktop.
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::decide_policy), this);
  WebKitUserContentManager* messages = webkit_web_view_get_user_content_manager(view_);
  g_signal_connect(messages, "script-message-received::velmoraTheme",
                   G_CALLBACK(Signals::theme_message), this);
  webkit_user_content_manager_register_script_message_handler(messages, "velmoraTheme");
  g_signal_connect(view_, "context-menu", G_CALLBACK(Signals::context_menu), this);
  add_table_drawn_probe(view_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, fmt::format("{}{}", page_origin, context_.window.page).c_str());
  trace_startup_moment("page-loading");
}

void MainWindow::show() {
  if (window_ == nullptr) return;
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
}

void MainWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(window_);
}

void MainWindow::deliver_event(const std::string& event, const std::string& payload_json) {
  if (view_ == nullptr) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "name", "s", event.c_str());
  g_variant_dict_insert(&arguments, "payload", "s", payload_json.c_str());
  // The payload travels as an argument, never as script text.
  webkit_web_view_call_async_javascript_function(
      view_,
      "if (typeof window.__velmora_event === 'function') window.__velmora_event(name, payload);",
      -1, g_variant_dict_end(&arguments), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace velmora
