#pragma once
// Child processes: a program started from an argument vector (never a shell string) with
// posix_spawn, standard input from /dev/null, each output discarded, captured whole or handed
// over line by line, the environment changed on top of the program's own, and each child the
// leader of a process group of its own, so that killing "the tree" is one killpg.
//
// A Process is owned by one thread, which calls wait(); kill_tree() and pid() may be called
// from any thread while the Process lives. The leader is reaped only when the Process is
// destroyed, so its id (and the group id) cannot be reused while kill_tree() may still aim at
// it. Dropping a Process whose wait() has not returned a result kills its tree first, so no
// child outlives an owner that gave up on it and no zombie is left behind. Descriptors the
// program opened never reach a child: the pipes are close-on-exec and every descriptor above
// standard error is closed in the child before the program starts.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One line of a child's output, without its line feed (and without a carriage return right
// before it). A last line without a line feed is handed over when the stream ends.
using LineCallback = std::function<void(std::string_view line)>;

// What becomes of one output stream of the child.
struct OutputSink {
  enum class Kind : std::uint8_t { discard, capture, lines };

  static OutputSink discard() { return {Kind::discard, {}}; }
  static OutputSink capture() { return {Kind::capture, {}}; }
  // The callback runs on the thread that calls wait(), never under a lock of this file.
  static OutputSink lines(LineCallback on_line) { return {Kind::lines, std::move(on_line)}; }

  Kind kind = Kind::discard;
  LineCallback on_line;
};

// One change of the child's environment: set `name` to `value`, or remove it when `value` is
// none. Changes apply in order on top of the program's environment; a later change of the
// same name wins.
struct EnvChange {
  std::string name;
  std::optional<std::string> value;
};

struct Command {
  // A path with a slash is used as it is; a bare name is looked up on the program's PATH.
  std::filesystem::path program;
  // The arguments after the program's own name (argv[1] onwards).
  std::vector<std::string> args;
  std::vector<EnvChange> env;
  OutputSink out = OutputSink::discard();
  OutputSink err = OutputSink::discard();
};

enum class ProcessFault : std::uint8_t {
  not_found,          // no such program file
  blocked_by_policy,  // the system refused to run a program file that exists (EACCES, EPERM)
  invalid_command,    // empty program, NUL inside an argument, bad environment name
  start_failed,       // any other refusal to start
  timed_out,          // the deadline passed before the child ended
  wait_failed,        // the child could not be watched or read
};

struct ProcessError {
  ProcessFault fault = ProcessFault::start_failed;
  // The errno behind the fault; 0 for invalid_command and timed_out.
  int error = 0;

  bool blocked_by_policy() const { return fault == ProcessFault::blocked_by_policy; }
  // The system's own text of `error` ("No such file or directory"), or a short sentence for
  // the faults that have none.
  std::string message() const;
};

struct ExitStatus {
  // The exit code when the child ended by itself; none when a signal ended it.
  std::optional<int> code;
  // The signal that ended the child; 0 when it exited.
  int signal = 0;

  bool success() const { return code == 0; }
  bool operator==(const ExitStatus&) const = default;
};

struct ProcessResult {
  ExitStatus status;
  // What the child wrote to a captured stream; empty for the other sinks.
  std::string out;
  std::string err;
};

// The test seam of every start: called with the program as it will be run and its arguments;
// 0 lets the start go on, any other value refuses it with that errno, as the system would.
using SpawnHook =
    std::function<int(const std::filesystem::path& program, std::span<const std::string> args)>;

// Installs the hook for every later start in the process; an empty function removes it.
void set_spawn_hook(SpawnHook hook);

class Process {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  static std::expected<Process, ProcessError> start(const Command& command);

  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();

  pid_t pid() const;

  // Feeds the output sinks until the child has ended and both of its outputs are closed, then
  // returns its status and what was captured. Past `deadline` it returns timed_out and the
  // child runs on: the caller may wait again, or kill_tree() first. After a result, a further
  // call returns the same status with nothing captured.
  std::expected<ProcessResult, ProcessError> wait(std::optional<Deadline> deadline = {});

  // SIGKILL to the child's whole process group; a group that is gone already is no error.
  void kill_tree();

 private:
  struct State;
  explicit Process(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Starts `command` and waits for it; past `deadline` the tree is killed and the result is
// timed_out.
std::expected<ProcessResult, ProcessError> run_process(
    const Command& command, std::optional<Process::Deadline> deadline = {});

// Starts `program` with `args` and lets it run on by itself, for programs that outlive their
// starter (a browser, the main program started by the browser-extension host): in a session of
// its own, its three standard streams on /dev/null, our current folder and environment, no
// descriptor above standard error, no signal blocked or ignored. Nobody waits for it: it is
// started by an intermediate child that ends at once, so it becomes a child of the system and
// never lingers as a zombie of ours. The error says why it could not start (missing, not
// executable, ...). The spawn hook applies.
std::expected<void, ProcessError> launch_detached(const std::filesystem::path& program,
                                                  std::span<const std::string> args);

// SIGKILL to the process group led by `pid`, for holders of a bare process id (a job's
// recorded child). Failures are ignored; an id of 0 or less, or the caller's own group, is
// never signalled.
void kill_process_tree(pid_t pid);

// Where a bare program name is found on PATH: the first regular file that may be executed,
// else the first regular file at all (its start then fails as the system decides); none when
// no entry holds the name.
std::optional<std::filesystem::path> find_program_on_path(std::string_view name);

}  // namespace velmora
