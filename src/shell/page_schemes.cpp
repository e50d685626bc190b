/*
 * Answers the web view's requests for page assets and for command calls. An asset is answered at
 * once; a call is read whole, passed to the PageCalls attached to its view, and answered from the
 * main loop once the reply arrives. As that outlasts the handler, a call's request is kept alive
 * by a reference of its own. Both kinds of answer go out through finish(), and the first one to a
 * call also releases the work waiting for the page's start.
 */
#include "shell/page_schemes.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <utility>

#include "app/startup_trace.h"
#include "core/url.h"
#include "shell/assets/embedded_assets.h"
#include "shell/main_thread.h"
#include "shell/page_answered.h"

namespace velmora {
namespace {

// Drops one reference, so a handle must be given a reference of its own, as serve_call() does with
// g_object_ref().
struct RequestDeleter {
  void operator()(WebKitURISchemeRequest* request) const { g_object_unref(request); }
};
using RequestHandle = std::unique_ptr<WebKitURISchemeRequest, RequestDeleter>;

void finish(WebKitURISchemeRequest* request, int status, std::string_view type, std::string body,
            std::string_view policy) {
  // The body is moved to the heap and lent to the GBytes without a copy; the free function deletes
  // it once the last reference to the bytes is gone, which may be long after this function
  // returns.
  auto* text = new std::string(std::move(body));
  gsize size = text->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      text->data(), size, [](gpointer owner) { delete static_cast<std::string*>(owner); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!policy.empty()) {
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(policy).c_str());
  }
  // The page's origin differs from that of the call address, so without this header the page
  // couldn't read the answers to its calls. Refusals carry it too.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin",
                              std::string(page_origin).c_str());
  // The response takes ownership of the headers, so they aren't released below as the response and
  // stream are.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  std::string path = request_path(webkit_uri_scheme_request_get_uri(request));
  trace_startup_moment("page-asked");
  auto bytes = embedded_asset(path);
  if (!bytes) {
    finish(request, 404, "text/plain", "Not found", {});
    return;
  }
  finish(request, 200, asset_content_type(path), std::move(*bytes),
         content_policy(ipc_address, asset_script_hashes(path)));
}

// Reads on the calling thread until the stream ends, at most 16384 bytes at a time, so a body of
// 40000 bytes takes at least three reads. A request without a body gives an empty text.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char chunk[16384];
  for (;;) {
    gssize n = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    body.append(chunk, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

constexpr const char* calls_key = "velmora-page-calls";
constexpr std::string_view list_command = "list_downloads";

// Null when the request has no view or attach_page_calls() was never called for it; callers answer
// that with 403.
PageCalls* page_calls_of(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  return view != nullptr ? static_cast<PageCalls*>(g_object_get_data(G_OBJECT(view), calls_key))
                         : nullptr;
}

// Hands the call to the page's calls; the request lives until the reply, which may come from
// any thread.
void answer_call(RequestHandle request, std::string name, std::string_view body) {
  PageCalls* calls = page_calls_of(request.get());
  if (calls == nullptr) {
    finish(request.get(), 403, "text/plain", "Forbidden", {});
    return;
  }
  // Compared before `name` is moved away below.
  const bool listing = name == list_command;
  // Shared because run_on_main() takes a std::function, whose callable must be copyable, and a
  // unique_ptr isn't.
  auto held = std::make_shared<RequestHandle>(std::move(request));
  calls->call(std::move(name), body, ReplyChannel([held, listing](CommandReply reply) {
                if (listing) trace_startup_moment("list-built");
                // The reply may arrive on any thread, but WebKit is touched on the main thread
                // only.
                run_on_main([held, listing, reply = std::move(reply)]() mutable {
                  finish(held->get(), reply.ok ? 200 : 400, "application/json",
                         std::move(reply.json), {});
                  if (listing) trace_startup_moment("list-answered");
                  trace_startup_moment("first-call-answered");
                  // Comes after finish(), so the work waiting for the page starts only once its
                  // answer has been handed over.
                  mark_page_answered();
                });
              }));
}

struct LaterCall {
  RequestHandle request;
  std::string body;
};

void serve_call(WebKitURISchemeRequest* request, gpointer) {
  if (page_calls_of(request) == nullptr) {
    finish(request, 403, "text/plain", "Forbidden", {});
    return;
  }
  std::string name = request_path(webkit_uri_scheme_request_get_uri(request));
  // "/list_downloads" becomes "list_downloads", the form that commands are matched in. The path is
  // already decoded, so "/plugin%3Aopener%7Copen_url" arrives as "plugin:opener|open_url".
  if (!name.empty() && name.front() == '/') name.erase(0, 1);
  std::string body = read_body(request);
  trace_startup_moment("first-call-asked");
  RequestHandle held(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
  if (name != list_command) {
    answer_call(std::move(held), std::move(name), body);
    return;
  }
  // The list is the one reply that takes long to write (some tens of milliseconds for ten
  // thousand downloads, on this thread): it is written once the replies of the calls made
  // before it are on their way and the window has drawn, so that none of them waits for it.
  trace_startup_moment("list-asked");
  // Idle priority ranks below the G_PRIORITY_DEFAULT of run_on_main(), so replies already queued
  // there go first. The destroy function frees the LaterCall even if the source is removed without
  // having run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* later = static_cast<LaterCall*>(data);
        trace_startup_moment("list-writing");
        // The body is passed as a view into `later`, which is deleted only after this callback
        // returns; PageCalls parses it before call() returns.
        answer_call(std::move(later->request), std::string(list_command), later->body);
        return G_SOURCE_REMOVE;
      },
      new LaterCall{std::move(held), std::move(body)},
      [](gpointer data) { delete static_cast<LaterCall*>(data); });
}

}  // namespace

// An address that can't be parsed or has no path gives "/". "/a%20b.js" becomes "/a b.js", while a
// path with a broken escape, such as "/a%2", can't be decoded and is returned as it stands.
std::string request_path(std::string_view uri) {
  const auto url = Url::parse(uri);
  const std::string path = url && !url->path().empty() ? url->path() : "/";
  char* decoded = g_uri_unescape_string(path.c_str(), nullptr);
  std::string result = decoded != nullptr ? decoded : path;
  g_free(decoded);
  return result;
}

// No destroy function is set, so the view doesn't own `calls`; attaching again replaces the
// earlier pointer.
void attach_page_calls(WebKitWebView* view, PageCalls& calls) {
  g_object_set_data(G_OBJECT(view), calls_key, &calls);
}

void register_page_schemes(WebKitWebContext* context) {
  static bool registered = false;
  // The flag belongs to the process, not the context: a later call does nothing, even with another
  // context.
  if (std::exchange(registered, true)) return;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (std::string_view scheme : {page_scheme, ipc_scheme}) {
    std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    // Lets the page, served from one scheme, send its calls to the other.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(context, std::string(page_scheme).c_str(), serve_asset,
                                         nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(ipc_scheme).c_str(), serve_call,
                                         nullptr, nullptr);
}

}  // namespace velmora
