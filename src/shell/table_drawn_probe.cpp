#include "shell/table_drawn_probe.h"

#include <webkit2/webkit2.h>

#include "app/startup_trace.h"

namespace velmora {
namespace {

constexpr const char* handler_name = "velmoraTableDrawn";

// Wraps fetch to see the list's reply arrive and its text read; then waits for a row in the
// document (none will come for an empty list) and for two frames, the second of which follows
// the paint of the first. The steps on the way are noted too, to show where the time goes.
constexpr const char* probe_script = R"js((() => {
  const note = (moment) => window.webkit.messageHandlers.velmoraTableDrawn.postMessage(moment);
  const afterPaint = () => requestAnimationFrame(() => requestAnimationFrame(() => note("table-drawn")));
  const whenRowsDrawn = (empty) => {
    if (empty) return afterPaint();
    if (document.querySelector("tr[data-id]")) {
      note("list-rows-in-document");
      return afterPaint();
    }
    new MutationObserver((_, observer) => {
      if (!document.querySelector("tr[data-id]")) return;
      observer.disconnect();
      note("list-rows-in-document");
      afterPaint();
    }).observe(document, { childList: true, subtree: true });
  };
  const watchText = (response) => {
    const realText = response.text.bind(response);
    response.text = async () => {
      const text = await realText();
      note("list-read");
      setTimeout(() => whenRowsDrawn(text.length <= 2), 0);
      return text;
    };
  };
  const realFetch = window.fetch.bind(window);
  let seen = false;
  window.fetch = async (url, init) => {
    const listed = !seen && String(url).endsWith("/list_downloads");
    if (listed) {
      seen = true;
      note("list-asked-by-page");
    }
    const response = await realFetch(url, init);
    if (!listed) return response;
    note("list-received");
    watchText(response);
    return response;
  };
})();)js";

void noted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* moment = jsc_value_to_string(value);
  trace_startup_moment(moment);
  g_free(moment);
}

}  // namespace

void add_table_drawn_probe(WebKitWebView* view) {
  if (!startup_trace_enabled()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::velmoraTableDrawn", G_CALLBACK(noted),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, handler_name);
  WebKitUserScript* script =
      webkit_user_script_new(probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace velmora
