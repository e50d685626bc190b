#pragma once
// Driving a real web view from a test on the main thread: turning the main loop until something
// holds, and running a script function body in the page for its value as text.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora::test {

// Turns the main loop until `done` holds or the time is up.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) g_usleep(2000);
  }
  return true;
}

// The value of an async script function body, as text ("error: " and the exception's message
// on failure, "<no answer>" when none came within 60 s). The answer's slot is shared with the
// callback, which may still come after a wait that gave up.
inline std::string run_script(WebKitWebView* view, const std::string& body) {
  using Slot = std::shared_ptr<std::optional<std::string>>;
  auto result = std::make_shared<std::optional<std::string>>();
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Slot> slot(static_cast<Slot*>(data));
        std::optional<std::string>& out = **slot;
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), res, &error);
        if (value == nullptr) {
          out = std::string("error: ") + error->message;
          g_error_free(error);
          return;
        }
        char* text = jsc_value_to_string(value);
        out = text;
        g_free(text);
        g_object_unref(value);
      },
      new Slot(result));
  spin_until([&] { return result->has_value(); }, std::chrono::seconds(60));
  return result->value_or("<no answer>");
}

}  // namespace velmora::test
