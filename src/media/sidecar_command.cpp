/*
 * Builds the command, environment and shared arguments for the outside tools, and starts them. A
 * command begins in `make_sidecar_command`, gets its arguments from the caller and ends in
 * `start_sidecar`, which turns a refusal or a failed start into the same error type. The published
 * network settings reach yt-dlp by two roads, environment and arguments, each built from its own
 * copy of them.
 */
#include "media/sidecar_command.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "core/file_checks.h"
#include "manager/sidecar_net_settings.h"
#include "media/sidecar_paths.h"
#include "media/ytdlp_abilities.h"
#include "net/net_error.h"

namespace velmora {
namespace {

// The desktop's proxy as the tools would read it from their environment.
constexpr std::array<std::string_view, 6> desktop_proxy_variables{
    "http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"};
constexpr std::array<std::string_view, 2> proxy_bypass_variables{"no_proxy", "NO_PROXY"};

void remove_variables(std::vector<EnvChange>& env, std::span<const std::string_view> names) {
  for (std::string_view name : names)
    env.push_back({std::string(name), std::nullopt});
}

// Only yt-dlp connects (and the ffmpeg and deno it starts, which inherit its environment);
// ffmpeg, ffprobe and deno run by the program work on local files and get no proxy at all.
bool connects(std::string_view tool) {
  return tool == "yt-dlp";
}

// An entry with `nullopt` removes the variable for the child. When yt-dlp has neither a configured
// proxy nor direct mode, the list comes back empty and the desktop's proxy variables stay in
// force.
std::vector<EnvChange> network_environment(std::string_view tool, const SidecarNetSettings& net) {
  std::vector<EnvChange> env;
  if (!connects(tool)) {
    remove_variables(env, desktop_proxy_variables);
    remove_variables(env, proxy_bypass_variables);
    return env;
  }
  if (net.proxy) {
    for (std::string_view name : {"HTTP_PROXY", "HTTPS_PROXY", "http_proxy", "https_proxy"})
      env.push_back({std::string(name), *net.proxy});
    remove_variables(env, proxy_bypass_variables);
  } else if (net.direct) {
    remove_variables(env, desktop_proxy_variables);
  }
  return env;
}

}  // namespace

std::optional<std::filesystem::path> found_deno() {
  std::filesystem::path deno = resolve_sidecar_path("deno");
  // `resolve_sidecar_path` returns a path even when it found nothing, so the file has to be
  // checked before deno is reported as present.
  if (!names_a_file(deno)) return std::nullopt;
  return deno;
}

SidecarCommand make_sidecar_command(std::string_view tool) {
  const SidecarNetSettings net = get_sidecar_net_settings();
  SidecarCommand sidecar;
  sidecar.tool = std::string(tool);
  sidecar.command.program = resolve_sidecar_path(tool);
  sidecar.command.env = network_environment(tool, net);
  sidecar.command.env.push_back({"PYTHONIOENCODING", "utf-8"});
  sidecar.command.env.push_back({"PYTHONUTF8", "1"});
  // The command is filled in completely even when refused; the refusal takes effect in
  // `start_sidecar`, so code that starts `command` by another way must look at it itself.
  if (net.proxy_unusable) sidecar.refusal = std::string(unusable_proxy_setting_message);
  return sidecar;
}

std::vector<std::string> build_ytdlp_common_args(const std::filesystem::path& cache_dir) {
  const SidecarNetSettings net = get_sidecar_net_settings();
  std::vector<std::string> args{"--ignore-config", "--no-warnings", "--no-playlist"};
  // The abilities are asked of the command a real run would use, so the runtime arguments match
  // the yt-dlp copy that will receive them.
  std::ranges::move(
      js_runtime_args(ytdlp_abilities(make_sidecar_command("yt-dlp").command), found_deno()),
      std::back_inserter(args));
  for (std::string arg : {std::string("--ffmpeg-location"), resolve_sidecar_path("ffmpeg").string(),
                          std::string("--cache-dir"), cache_dir.string()})
    args.push_back(std::move(arg));
  if (net.direct) {
    args.emplace_back("--proxy");
    // This adds an empty string as an argument of its own, the value of `--proxy`; without it
    // yt-dlp would take the next argument as the proxy.
    args.emplace_back();
  }
  if (net.user_agent) {
    args.emplace_back("--user-agent");
    args.push_back(*net.user_agent);
  }
  return args;
}

std::expected<Process, ToolStartError> start_sidecar(const SidecarCommand& command) {
  // Either the refusal or the process error carries the reason, never both; `blocked()` and the
  // message builders test the refusal first.
  if (command.refusal) return std::unexpected(ToolStartError{{}, command.refusal});
  auto process = Process::start(command.command);
  if (!process) return std::unexpected(ToolStartError{process.error(), std::nullopt});
  return std::move(*process);
}

}  // namespace velmora
