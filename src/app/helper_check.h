#pragma once
// The start-up check of the outside tools: each one (yt-dlp "--version", ffmpeg "-version",
// ffprobe "-version", deno "--version", in this order, one after another) is started once and
// waited for, its output dropped, to learn whether the system refuses to run it. A refused
// start of an existing program file (the Linux form of an application-control block) is tried
// again as media/tool_run.h says: four attempts, 2, 4, 6 and 8 seconds after them. Every other
// outcome (a run with any exit code, a missing file, any other start failure) counts as not
// blocked.
//
// Then the program log gets "helpers ready" (info) or, naming the blocked tools in check order,
// "The system's security policy blocked: ffmpeg, deno" (error), and one desktop notification
// says so in the user's language ("blocked_title"; "blocked_body" and the names in
// parentheses). One more info line says which yt-dlp runs (its program file and the version
// it printed) and whether deno serves it as its JS runtime, and why not.
//
// A check that learns the program is ending (`ending` says so between two tools) stops there
// and reports nothing: the exit waits for the blocking tasks, and a tool that has not started
// yet is of no use to a program that is going.
//
// Blocking; spawn_check_helpers runs it once as a blocking task of the application's runtime.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_states.h"
#include "core/task_runtime.h"
#include "media/tool_run.h"
#include "platform/desktop_notifier.h"

namespace velmora {

struct HelperStarts {
  std::vector<std::string> blocked;          // every start refused, in check order
  std::optional<std::string> ytdlp_version;  // the first line yt-dlp printed, when it ran
  bool cut_short = false;                    // stopped before the last tool: the program ends
};

// True once the program is ending; asked between two tools.
using CheckEnding = std::function<bool()>;

HelperStarts try_helper_starts(const ToolTimings& timings = {}, const CheckEnding& ending = {});

// "yt-dlp 2023.03.04 runs from /usr/bin/yt-dlp, without a JS runtime: deno was not found".
std::string ytdlp_in_use_line(const std::filesystem::path& program,
                              const std::optional<std::string>& version, bool knows_js_runtimes,
                              const std::optional<std::filesystem::path>& deno);

// The log line and, when tools are blocked, the notification.
void report_blocked_helpers(const std::vector<std::string>& blocked, DesktopNotifier& notifier,
                            const AppStates& states);

void check_helpers(DesktopNotifier& notifier, const AppStates& states,
                   const ToolTimings& timings = {}, const CheckEnding& ending = {});

void spawn_check_helpers(TaskRuntime& runtime, DesktopNotifier& notifier, const AppStates& states);

}  // namespace velmora
