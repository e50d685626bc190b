#include "shell/table_drawn_probe.h"

#include <webkit2/webkit2.h>

#include "app/startup_trace.h"

namespace velmora {
namespace {

constexpr const char* handler_name = "velmoraTableDrawn";

// Wraps fetch to see the list's reply arrive and its text read; then waits for a row in the
// document (none will come for an empty list) and for two frames, the second of which follows
// the paint of the first.
constexpr const char* probe_script = R"js((() => {
  const post = () => window.webkit.messageHandlers.velmoraTableDrawn.postMessage("drawn");
  const afterPaint = () => requestAnimationFrame(() => requestAnimationFrame(post));
  const whenRowsDrawn = (empty) => {
    if (empty || document.querySelector("tr[data-id]")) return afterPaint();
    new MutationObserver((_, observer) => {
      if (!document.querySelector("tr[data-id]")) return;
      observer.disconnect();
      afterPaint();
    }).observe(document, { childList: true, subtree: true });
  };
  const realFetch = window.fetch.bind(window);
  let seen = false;
  window.fetch = async (url, init) => {
    const response = await realFetch(url, init);
    if (seen || !String(url).endsWith("/list_downloads")) return response;
    seen = true;
    const realText = response.text.bind(response);
    response.text = async () => {
      const text = await realText();
      setTimeout(() => whenRowsDrawn(text.length <= 2), 0);
      return text;
    };
    return response;
  };
})();)js";

void drawn(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) {
  trace_startup_moment("table-drawn");
}

}  // namespace

void add_table_drawn_probe(WebKitWebView* view) {
  if (!startup_trace_enabled()) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::velmoraTableDrawn", G_CALLBACK(drawn),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(content, handler_name);
  WebKitUserScript* script =
      webkit_user_script_new(probe_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace velmora
