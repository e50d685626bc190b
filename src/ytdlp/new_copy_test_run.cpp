/*
 * Runs the new copy up to three times, repeating only starts that policy blocked, then compares
 * what it printed with the expected version.
 */
#include "ytdlp/new_copy_test_run.h"

#include <array>
#include <chrono>
#include <thread>

#include "core/process.h"
#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::string_view no_answer = "no answer";

std::expected<ProcessResult, ProcessError> run_once(const std::filesystem::path& program,
                                                    const YtdlpUpdateTimings& timings) {
  Command command;
  command.program = program;
  command.args = {"--version"};
  command.out = OutputSink::capture();
  command.err = OutputSink::capture();
  // The deadline is worked out anew on each call, so a repeated attempt gets the full limit and
  // the pauses between attempts don't use it up.
  return run_process(command, std::chrono::steady_clock::now() + timings.test_run_limit);
}

}  // namespace

std::optional<std::string> test_run_new_copy(const std::filesystem::path& program,
                                             std::string_view version,
                                             const YtdlpUpdateTimings& timings) {
  const std::array waits{timings.refused_start_wait, timings.refused_start_wait_again};
  auto result = run_once(program, timings);
  for (auto wait : waits) {
    // A run that took place ends the loop even if it exited with an error; only a blocked start is
    // worth another try.
    if (result || !result.error().blocked_by_policy()) break;
    std::this_thread::sleep_for(wait);
    result = run_once(program, timings);
  }
  if (!result || !result->status.success()) return std::string(no_answer);
  const std::string output = unicode::decode_utf8_lossy(result->out);
  const std::string_view printed = unicode::trim_white_space(output);
  if (printed == version) return std::nullopt;
  // An empty text is still a failure, as only nullopt means passed.
  return std::string(printed);
}

}  // namespace velmora
