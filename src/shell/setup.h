#pragma once
// Set-up: the one step that builds everything the running program lives on, run once on the main
// thread when the loop is ready and before it handles anything else. In a fixed order it makes the
// data folder, takes the single-instance lock (platform/instance_lock.h), raises the descriptor
// limit and writes the run's first log line, opens the store, builds the Manager over the
// stored settings and downloads (interrupted ones come back paused), registers the application
// states the commands look up, starts the background tasks and the pipe server, and shows the main
// window unless an argument is exactly "--minimized".
//
// A start that finds the lock held by another process runs nothing more: it hands its link or a
// `show` to the holder over the pipe as a second start does (instance_handover.h), asks the App
// to quit with that exit code and returns success. A failing step returns its error at once and
// no later step runs; what was started stays started, since the program ends with it. The socket
// file goes when the program ends cleanly.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ipc/wire/to_app.h"
#include "shell/app.h"

namespace velmora {

// `link` is the first start's command-line request, taken once; `args` the whole argument list.
std::expected<void, std::string> setup_app(App& app, std::optional<ipc::Add> link,
                                           std::span<const std::string_view> args);

}  // namespace velmora
