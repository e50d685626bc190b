#pragma once
// Running an outside tool to its end.
//
// run_helper_output runs a tool once for its output (version checks, the start-up check of
// the tools, yt-dlp's maintenance): a start the system refuses on an existing program file
// (the Linux form of an application-control block) is tried four times, waiting 2, 4, 6 and 8
// steps after the attempts; any other outcome ends it at once. run_helper_with_retry keeps
// only the first line of the output and never fails. A helper that does not end within the
// run limit is ended with its whole process tree and counts as failed.
//
// run_under_control runs one tool for a job or a probe: the child is recorded on the job's
// control, so that a kill (pause, cancel, the plain probe deciding first) ends its process
// tree, and a run that outlasts its deadline is ended with its tree too. run_with_start_retry
// adds the one more start, after a pause, that a refused start of yt-dlp gets.
//
// Every function blocks its calling thread (a blocking task, never an event-loop thread);
// any number may run at once.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"
#include "engine/job_control.h"
#include "media/sidecar_command.h"

namespace velmora {

// The durations of tool runs; the defaults are the real values, tests shorten them.
struct ToolTimings {
  // run_helper_output waits k times this after its k-th refused start.
  std::chrono::milliseconds refused_start_step{2000};
  // The probe's and the media job's one more start after a refused one.
  std::chrono::milliseconds refused_start_retry{3000};
  // A probe's yt-dlp run, and a helper run, is ended after this.
  std::chrono::milliseconds run_limit{120'000};
  // How often a run under a control looks whether it was cancelled, for a tree whose outputs
  // stay open after the kill (a process that left the group).
  std::chrono::milliseconds cancel_check{250};
};

// One run of a tool with both outputs captured whole, ended with its tree at `deadline`; none:
// it may run as long as it takes. Or why no run could be had.
std::expected<ProcessResult, ToolStartError> run_tool_once(
    std::string_view tool, const std::vector<std::string>& args,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

// The exit status and both outputs, captured whole; or why no run could be had.
std::expected<ProcessResult, ToolStartError> run_helper_output(std::string_view tool,
                                                               const std::vector<std::string>& args,
                                                               const ToolTimings& timings = {});

// The first line of the output (a carriage return before its line feed dropped), trimmed of
// white space, invalid UTF-8 replaced; none for no output at all or no run.
std::optional<std::string> run_helper_with_retry(std::string_view tool,
                                                 const std::vector<std::string>& args,
                                                 const ToolTimings& timings = {});

// The same first line of a run's output; none for no output at all.
std::optional<std::string> first_output_line(const ProcessResult& result);

// How one run under a control ended.
struct ControlledRun {
  enum class End : std::uint8_t { finished, not_started, cancelled, timed_out };
  End end = End::finished;
  ProcessResult result;        // finished: status and captured outputs
  ToolStartError start_error;  // not_started (also a child that could not be watched)
};

// Starts `command` unless `control` is cancelled already, records the child on `control` and
// waits until the child has ended and its outputs are closed, or until a cancel or `deadline`
// ends the whole tree.
ControlledRun run_under_control(const SidecarCommand& command, JobControl& control,
                                std::chrono::steady_clock::time_point deadline,
                                const ToolTimings& timings = {});

// run_under_control, and once more `timings.refused_start_retry` later when the system refused
// the start of an existing program file (unless a cancel comes first). Each run is bounded by
// `run_limit` from its start; none: it may run as long as it takes.
ControlledRun run_with_start_retry(const SidecarCommand& command, JobControl& control,
                                   std::optional<std::chrono::milliseconds> run_limit,
                                   const ToolTimings& timings = {});

}  // namespace velmora
