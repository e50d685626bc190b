/*
 * Joins the browser's streams to the program's pipe, or answers in the program's place. run_host
 * first tries the pipe as it is, then starts the program and polls for it, and falls back to
 * answer_unavailable only when both fail. The setup it works from carries the pipe's path and the
 * host's own path, without which no start is tried.
 */
#include "host/run_host.h"

#include <fcntl.h>

#include <cstdlib>
#include <thread>

#include "core/unicode.h"
#include "core/unique_fd.h"
#include "host/app_discovery.h"
#include "host/relay.h"
#include "host/unavailable_answers.h"
#include "platform/autostart.h"
#include "platform/local_endpoint.h"

namespace velmora::host {
namespace {

// The pipe, connected and blocking; none when nobody of ours serves it.
std::optional<UniqueFd> open_pipe(const std::filesystem::path& pipe) {
  auto socket = connect_local_endpoint(pipe);
  if (!socket) return std::nullopt;
  // The relay's loops block in their reads and writes, so a pipe that can't be made blocking
  // counts as no pipe.
  const int flags = ::fcntl(socket->get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket->get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::nullopt;
  return std::move(*socket);
}

// Starts the program found beside the host and waits for its pipe.
std::optional<UniqueFd> start_app_and_wait(const HostSetup& setup) {
  if (!setup.host_program) return std::nullopt;
  auto program = locate_app(*setup.host_program);
  if (!program) return std::nullopt;
  launch_app(*program);
  // launch_app reports no failure, so a start that failed also uses up all the tries, with a pause
  // before each.
  for (int attempt = 0; attempt < setup.timings.launch_tries; ++attempt) {
    std::this_thread::sleep_for(setup.timings.try_pause);
    if (auto pipe = open_pipe(setup.pipe)) return pipe;
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path pipe_path_from_environment() {
  const char* named = std::getenv("VELMORA_PIPE");
  if (named != nullptr && unicode::is_valid_utf8(named)) return named;
  return default_local_endpoint().socket;
}

HostSetup host_setup_for_browser() {
  HostSetup setup;
  setup.pipe = pipe_path_from_environment();
  setup.host_program = running_program_path();
  return setup;
}

std::expected<void, std::string> run_host(const HostSetup& setup) {
  auto pipe = open_pipe(setup.pipe);
  if (!pipe) pipe = start_app_and_wait(setup);
  if (!pipe) {
    answer_unavailable(setup.browser_in, setup.browser_out);
    return {};
  }
  return relay_both({setup.browser_in, setup.browser_out, pipe->get()});
}

}  // namespace velmora::host
