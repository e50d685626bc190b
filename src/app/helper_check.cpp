/*
 * Starts the helper tools in turn, then reports what was learned to the log and the desktop.
 * try_helper_starts gathers the facts without reporting them, report_blocked_helpers and
 * ytdlp_in_use_line put them into words, and check_helpers runs these in order. The results travel
 * in one HelperStarts value, so nothing is shared between runs.
 */
#include "app/helper_check.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>
#include <string_view>
#include <utility>

#include "app/shell_texts.h"
#include "core/log.h"
#include "core/unicode.h"
#include "media/sidecar_command.h"
#include "media/sidecar_paths.h"
#include "media/ytdlp_abilities.h"

namespace velmora {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> helpers{{
    {"yt-dlp", "--version"},
    {"ffmpeg", "-version"},
    {"ffprobe", "-version"},
    {"deno", "--version"},
}};

}  // namespace

HelperStarts try_helper_starts(const ToolTimings& timings, const CheckEnding& ending) {
  HelperStarts starts;
  for (const auto& [tool, argument] : helpers) {
    // An empty `ending` means that nobody can stop the check; calling an empty std::function would
    // throw.
    if (ending && ending()) {
      starts.cut_short = true;
      return starts;
    }
    auto run = run_helper_output(tool, {std::string(argument)}, timings);
    if (!run && run.error().blocked()) starts.blocked.emplace_back(tool);
    // The version is kept only after a successful exit with a first line that isn't empty;
    // otherwise ytdlp_in_use_line later says that yt-dlp didn't run.
    if (run && tool == "yt-dlp" && run->status.success()) {
      auto line = first_output_line(*run);
      if (line && !line->empty()) starts.ytdlp_version = std::move(*line);
    }
  }
  return starts;
}

std::string ytdlp_in_use_line(const std::filesystem::path& program,
                              const std::optional<std::string>& version, bool knows_js_runtimes,
                              const std::optional<std::filesystem::path>& deno) {
  if (!version) {
    return fmt::format("yt-dlp didn't run from {}: video and audio downloads won't work",
                       program.string());
  }
  const std::string runs = fmt::format("yt-dlp {} runs from {}", *version, program.string());
  // A missing deno is named first, even when `knows_js_runtimes` is false as well.
  if (!deno) return runs + ", without a JS runtime: deno was not found";
  if (!knows_js_runtimes) {
    return runs + ", without a JS runtime: this yt-dlp doesn't know --js-runtimes";
  }
  return fmt::format("{}, with deno from {} as its JS runtime", runs, deno->string());
}

void report_blocked_helpers(const std::vector<std::string>& blocked, DesktopNotifier& notifier,
                            const AppStates& states) {
  if (blocked.empty()) {
    log_info("helpers ready");
    return;
  }
  const std::string names = fmt::format("{}", fmt::join(blocked, ", "));
  log_error(fmt::format("The system's security policy blocked: {}", names));
  notifier.show(std::string(localize_text(states, "blocked_title")),
                fmt::format("{} ({})", localize_text(states, "blocked_body"), names));
}

void check_helpers(DesktopNotifier& notifier, const AppStates& states, const ToolTimings& timings,
                   const CheckEnding& ending) {
  const HelperStarts starts = try_helper_starts(timings, ending);
  // `ending` is asked once more because the program may begin to end during the last tool, when
  // cut_short is still false.
  if (starts.cut_short || (ending && ending())) return;
  report_blocked_helpers(starts.blocked, notifier, states);
  const std::filesystem::path ytdlp = resolve_sidecar_path("yt-dlp");
  // The abilities are looked up only when a version was read, so a yt-dlp that didn't run counts
  // as not knowing the option.
  const bool knows =
      starts.ytdlp_version && ytdlp_abilities(make_sidecar_command("yt-dlp").command).js_runtimes;
  log_info(ytdlp_in_use_line(ytdlp, starts.ytdlp_version, knows, found_deno()));
}

// The task holds references, so `notifier` and `states` must outlive it. It passes no `ending` and
// therefore goes through all the tools.
void spawn_check_helpers(TaskRuntime& runtime, DesktopNotifier& notifier, const AppStates& states) {
  runtime.spawn_blocking([&notifier, &states] { check_helpers(notifier, states); });
}

}  // namespace velmora
