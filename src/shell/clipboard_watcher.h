#pragma once
// The clipboard watcher: a web link the user copies anywhere on the desktop opens in the window
// (appended to OpenUrls, the window shown, "open-url" emitted), when the `clipboard` setting is on.
//
// Changes are counted, not compared: the main thread counts the clipboard's owner changes, and a
// plain thread of its own looks at the count every 700 ms. Each change is examined once; what is on
// the clipboard at start is never taken, and copying the same text again is a new change. A text
// is a candidate when, trimmed, it is shorter than 4096 bytes, begins with "https://" or "http://"
// and holds no white space; it is taken unless the window has the focus (a link copied inside the
// program itself), it is the last link taken, or the catch rules refuse it. A refused text is not
// remembered, so copying it again later may take it.
//
// start() on the main thread; the thread stops and is joined when the program exits.

#include <optional>
#include <string>
#include <string_view>

#include "app/link_handover.h"
#include "shell/app.h"

namespace velmora {

struct ClipboardTimings {
  std::chrono::milliseconds poll{700};
};

// The link in a copied text, or none when the text is no candidate.
std::optional<std::string> clipboard_link_candidate(std::string_view text);

// The error is one sentence: the thread could not be started.
// A link taken goes to `handover`.
std::expected<void, std::string> watch_clipboard(App& app, LinkHandover handover,
                                                 ClipboardTimings timings = {});

}  // namespace velmora
