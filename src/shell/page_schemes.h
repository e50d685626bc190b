#pragma once
// The two address schemes of the web view. `velmora://localhost/...` serves the embedded page
// (decoded from the program's own assets) with the content-security policy header; anything not
// among the assets is answered 404. `ipc://localhost/<name>` takes the page's calls: the body of a
// POST is the argument object, the answer is 200 with the value or 400 with the refusal or error,
// always JSON. Registered once per process on the web view's context, before the page loads.
// Main thread only.

#include "shell/page_calls.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace velmora {

// `calls` must outlive the web context.
void register_page_schemes(WebKitWebContext* context, PageCalls& calls);

// The decoded path of a request address ("/index.html", "app_info").
std::string request_path(std::string_view uri);

}  // namespace velmora
