/*
 * Runs outside programs in two ways and turns every ending into a value the caller can inspect.
 * The helper path leaves the whole run to run_process; the controlled path starts the child
 * itself, puts its pid on the JobControl and watches it in short slices. On both paths only a
 * blocked start is tried again: a tool that ran and exited with a failure status counts as a
 * finished run, for the caller to judge.
 */
#include "media/tool_run.h"

#include <algorithm>
#include <thread>

#include "core/unicode.h"

namespace velmora {
namespace {

using std::chrono::steady_clock;

// At the default step, four refused starts wait 2 + 4 + 6 + 8 = 20 s in all before the error is
// returned.
constexpr int helper_attempts = 4;

ControlledRun ended(ControlledRun::End end) {
  ControlledRun run;
  run.end = end;
  return run;
}

// Watches a started child in slices, so that a cancel is seen even while outputs stay open.
ControlledRun watch(Process& process, JobControl& control, steady_clock::time_point deadline,
                    const ToolTimings& timings) {
  while (true) {
    // The earlier time wins, so a deadline 100 ms away cuts a 250 ms slice to 100 ms; without a
    // run limit the deadline is time_point::max() and the slice decides.
    const auto slice_end = std::min(deadline, steady_clock::now() + timings.cancel_check);
    auto waited = process.wait(slice_end);
    if (waited) {
      // A kill after a cancel also makes the wait succeed, so the cancel is asked first; otherwise
      // the killed child would pass for a finished run.
      if (control.cancelled()) return ended(ControlledRun::End::cancelled);
      ControlledRun run;
      run.result = std::move(*waited);
      return run;
    }
    // Only timed_out means that the child is still being watched. After any other fault nobody
    // would wait for it, so its tree is ended here.
    if (waited.error().fault != ProcessFault::timed_out) {
      process.kill_tree();
      ControlledRun run = ended(ControlledRun::End::not_started);
      run.start_error.process = waited.error();
      return run;
    }
    // Asked before the deadline, so a run that is both cancelled and late is reported as
    // cancelled.
    if (control.cancelled()) {
      process.kill_tree();
      return ended(ControlledRun::End::cancelled);
    }
    if (steady_clock::now() >= deadline) {
      process.kill_tree();
      return ended(ControlledRun::End::timed_out);
    }
  }
}

}  // namespace

std::expected<ProcessResult, ToolStartError> run_tool_once(
    std::string_view tool, const std::vector<std::string>& args,
    std::optional<steady_clock::time_point> deadline) {
  SidecarCommand sidecar = make_sidecar_command(tool);
  if (sidecar.refusal) return std::unexpected(ToolStartError{{}, sidecar.refusal});
  sidecar.command.args = args;
  sidecar.command.out = OutputSink::capture();
  sidecar.command.err = OutputSink::capture();
  auto result = run_process(sidecar.command, deadline);
  if (!result) return std::unexpected(ToolStartError{result.error(), std::nullopt});
  return std::move(*result);
}

std::expected<ProcessResult, ToolStartError> run_helper_output(std::string_view tool,
                                                               const std::vector<std::string>& args,
                                                               const ToolTimings& timings) {
  ToolStartError last;
  for (int attempt = 1; attempt <= helper_attempts; ++attempt) {
    // Each attempt gets a new deadline, so the pauses between attempts do not use up the run
    // limit.
    auto result = run_tool_once(tool, args, steady_clock::now() + timings.run_limit);
    if (result) return std::move(*result);
    last = std::move(result.error());
    if (!last.blocked()) return std::unexpected(last);
    std::this_thread::sleep_for(attempt * timings.refused_start_step);
  }
  return std::unexpected(last);
}

std::optional<std::string> run_helper_with_retry(std::string_view tool,
                                                 const std::vector<std::string>& args,
                                                 const ToolTimings& timings) {
  auto output = run_helper_output(tool, args, timings);
  if (!output) return std::nullopt;
  return first_output_line(*output);
}

std::optional<std::string> first_output_line(const ProcessResult& result) {
  // Only empty output gives none: a lone line feed gives an empty string, and "7.1\r\nmore" gives
  // "7.1".
  if (result.out.empty()) return std::nullopt;
  const std::string text = unicode::decode_utf8_lossy(result.out);
  std::string_view line = text;
  line = line.substr(0, line.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return std::string(unicode::trim_white_space(line));
}

ControlledRun run_under_control(const SidecarCommand& command, JobControl& control,
                                steady_clock::time_point deadline, const ToolTimings& timings) {
  if (control.cancelled()) return ended(ControlledRun::End::cancelled);
  auto process = start_sidecar(command);
  if (!process) {
    ControlledRun run = ended(ControlledRun::End::not_started);
    run.start_error = std::move(process.error());
    return run;
  }
  // A cancel that comes between the start and this call is still seen by watch, after one slice at
  // the latest.
  control.set_job_child(process->pid());
  ControlledRun run = watch(*process, control, deadline, timings);
  // Forgotten before the child is reaped, so a reused id is never signalled.
  control.set_job_child(std::nullopt);
  return run;
}

ControlledRun run_with_start_retry(const SidecarCommand& command, JobControl& control,
                                   std::optional<std::chrono::milliseconds> run_limit,
                                   const ToolTimings& timings) {
  // Computed anew for each run, so the second start has the full limit.
  auto deadline = [&] {
    return run_limit ? steady_clock::now() + *run_limit : steady_clock::time_point::max();
  };
  ControlledRun run = run_under_control(command, control, deadline(), timings);
  if (run.end != ControlledRun::End::not_started || !run.start_error.blocked()) return run;
  if (control.wait_for_cancel(timings.refused_start_retry)) {
    run.end = ControlledRun::End::cancelled;
    return run;
  }
  return run_under_control(command, control, deadline(), timings);
}

}  // namespace velmora
