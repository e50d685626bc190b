/*
 * Runs the outside tools with a version argument and tells the user which of them the system
 * blocked. The blocked names are collected first, then reported in the log and a desktop
 * notification, or with one log line when there are none. spawn_check_helpers() runs both steps as
 * one blocking task.
 */
#include "shell/helper_check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <string_view>
#include <utility>

#include "core/log.h"
#include "shell/app.h"
#include "shell/shell_texts.h"

namespace velmora {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> helpers{{
    {"yt-dlp", "--version"},
    {"ffmpeg", "-version"},
    {"ffprobe", "-version"},
    {"deno", "--version"},
}};

}  // namespace

std::vector<std::string> find_blocked_helpers(const ToolTimings& timings) {
  std::vector<std::string> blocked;
  for (const auto& [tool, argument] : helpers) {
    auto run = run_helper_output(tool, {std::string(argument)}, timings);
    // Any other failure leaves the tool out of the list.
    if (!run && run.error().blocked()) blocked.emplace_back(tool);
  }
  return blocked;
}

void report_blocked_helpers(const std::vector<std::string>& blocked, DesktopNotifier& notifier,
                            const AppStates& states) {
  if (blocked.empty()) {
    log_info("helpers ready");
    return;
  }
  // With yt-dlp and deno blocked this gives "yt-dlp, deno", in the order of `helpers`.
  const std::string names = fmt::format("{}", fmt::join(blocked, ", "));
  log_error(fmt::format("The system's security policy blocked: {}", names));
  notifier.show(std::string(localize_text(states, "blocked_title")),
                fmt::format("{} ({})", localize_text(states, "blocked_body"), names));
}

void check_helpers(DesktopNotifier& notifier, const AppStates& states, const ToolTimings& timings) {
  report_blocked_helpers(find_blocked_helpers(timings), notifier, states);
}

// The task holds only a reference to `app`, which must outlive it.
void spawn_check_helpers(App& app) {
  app.runtime().spawn_blocking([&app] { check_helpers(app.notifier(), app.states()); });
}

}  // namespace velmora
