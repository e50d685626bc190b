#pragma once
// The whole life of velmora_host once it has started: connect to the running program's pipe
// (one attempt; a server of another user counts as none), else find the program beside the host,
// start it once and try the pipe again, a number of times after a pause each; then relay between
// the browser and the pipe until either side ends, or, when the program cannot be reached,
// answer every request with app_unavailable until the browser's input ends. The host never
// returns to waiting once it relays, and never tries the pipe again once it answers alone.
// Blocking, on the calling thread (the relay adds its own two).

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora::host {

struct HostTimings {
  int launch_tries = 80;  // connection attempts after the program was started
  std::chrono::milliseconds try_pause{250};
};

struct HostSetup {
  int browser_in = 0;
  int browser_out = 1;
  std::filesystem::path pipe;
  // The host's own executable, beside which the program is looked for; none when unknown.
  std::optional<std::filesystem::path> host_program;
  HostTimings timings;
};

// VELMORA_PIPE when it is set and valid UTF-8 (used as it is, even empty), else the program's
// own socket.
std::filesystem::path pipe_path_from_environment();

// The host as the browser starts it: standard input and output, the pipe of
// pipe_path_from_environment() and the host's executable through /proc/self/exe.
HostSetup host_setup_for_browser();

// Ends when the relay or the unavailable answers end; the error when the relay's threads could
// not be started.
std::expected<void, std::string> run_host(const HostSetup& setup);

}  // namespace velmora::host
