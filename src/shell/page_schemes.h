#pragma once
// The two address schemes of the web view. `velmora://localhost/...` serves the embedded page
// (decoded from the program's own assets) with the content-security policy header; anything not
// among the assets is answered 404. `ipc://localhost/<name>` takes the page's calls: the body of a
// POST is the argument object, the answer is 200 with the value or 400 with the refusal or error,
// always JSON. The schemes are registered once per process on the web view context; each view
// that may use them names the PageCalls its calls go to, and a view that names none is refused.
// A call is handed on at once, except `list_downloads`, whose long reply is written when the
// main loop is otherwise idle, after the replies to the calls before it.
// Main thread only.

#include <string>
#include <string_view>

#include "shell/page_calls.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace velmora {

// The origin the page is served from, and the address its command calls go to.
inline constexpr std::string_view page_scheme = "velmora";
inline constexpr std::string_view page_origin = "velmora://localhost";
inline constexpr std::string_view ipc_scheme = "ipc";
inline constexpr std::string_view ipc_address = "ipc://localhost";

// Registers both schemes on `context`, once per process.
void register_page_schemes(WebKitWebContext* context);

// Sends the page calls of `view` to `calls`, which must outlive the view.
void attach_page_calls(WebKitWebView* view, PageCalls& calls);

// The decoded path of a request address ("/index.html", "app_info").
std::string request_path(std::string_view uri);

}  // namespace velmora
