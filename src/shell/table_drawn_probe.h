#pragma once
// For the start-up benchmark only: when the start-up trace is on (app/startup_trace.h), the view
// gets a script of its own, run before the page's, that notes the moment the downloads table is
// first drawn after the page's list of downloads arrived: the first frame painted once the
// document holds a row, or, for an empty list, the first frame after the list was read. The
// moment is traced as "table-drawn", and the steps before it as "list-asked-by-page",
// "list-received" (the reply's head), "list-read" (its text) and "list-rows-in-document".
// Without the trace the view gets nothing and the page is exactly as users have it.
//
// Main thread only.

typedef struct _WebKitWebView WebKitWebView;

namespace velmora {

void add_table_drawn_probe(WebKitWebView* view);

}  // namespace velmora
