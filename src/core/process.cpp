/*
 * Starts children with posix_spawn and watches them with a poll loop. Starting checks the command,
 * resolves the program, asks the hook, opens the pipes and keeps their read ends in a
 * Process::State; wait() then alternates between checking the leader's exit and feeding pipe data
 * to the two streams. Until the State is destroyed the leader is looked at but not reaped, which
 * keeps its id valid for signals. Detached launches share the lookup and argument building, but
 * use two forks and a pipe that carries an errno back.
 */
#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora {
namespace {

using std::chrono::steady_clock;

std::mutex hook_mutex;
std::shared_ptr<const SpawnHook> current_hook;

// Without a pidfd (kernels before 5.3) the end of the leader is noticed by polling this often.
constexpr auto exit_poll_interval = std::chrono::milliseconds(10);
// One poll never waits longer than this, so its time-out always fits an int.
constexpr auto longest_poll = std::chrono::hours(24);
// After a tree kill, how long the outputs may take to close before they are given up.
constexpr auto drain_after_kill = std::chrono::seconds(5);

std::shared_ptr<const SpawnHook> spawn_hook() {
  std::lock_guard lock(hook_mutex);
  return current_hook;
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// The system takes these texts as C strings, so a NUL would cut them short; a '=' in a name would
// move the border between name and value.
bool command_is_valid(const Command& command) {
  if (command.program.empty() || has_nul(command.program.native())) return false;
  if (std::ranges::any_of(command.args, has_nul)) return false;
  return std::ranges::none_of(command.env, [](const EnvChange& change) {
    return change.name.empty() || change.name.find('=') != std::string::npos ||
           has_nul(change.name) || (change.value && has_nul(*change.value));
  });
}

// EACCES and EPERM count as a policy block only when a regular file is there; for a folder, or
// when stat fails, the fault is start_failed. Pipe and fork errors come through here too, for
// example EMFILE as start_failed.
ProcessError refusal(int error, const std::filesystem::path& program) {
  if (error == ENOENT || error == ENOTDIR) return {ProcessFault::not_found, error};
  struct stat info {};
  if ((error == EACCES || error == EPERM) && ::stat(program.c_str(), &info) == 0 &&
      S_ISREG(info.st_mode)) {
    return {ProcessFault::blocked_by_policy, error};
  }
  return {ProcessFault::start_failed, error};
}

// The program's environment with `changes` applied, as "NAME=value" texts.
std::vector<std::string> child_environment(const std::vector<EnvChange>& changes) {
  // Holds the last value per name. With the changes A=1, B removed, A=2, the inherited A and B are
  // both left out and A=2 is appended once.
  std::map<std::string, std::optional<std::string>, std::less<>> wanted;
  for (const EnvChange& change : changes)
    wanted[change.name] = change.value;
  std::vector<std::string> env;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (!wanted.contains(text.substr(0, text.find('=')))) env.emplace_back(text);
  }
  for (const EnvChange& change : changes) {
    auto it = wanted.find(change.name);
    if (it == wanted.end()) continue;  // a repeated name, written already
    if (it->second) env.push_back(change.name + "=" + *it->second);
    wanted.erase(it);
  }
  return env;
}

// The pointers lead into `texts`, which must outlive them and stay unchanged; the closing null
// marks the end for exec.
std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> result;
  result.reserve(texts.size() + 1);
  for (std::string& text : texts)
    result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

// Owns the two posix_spawn objects, which the destructor must release exactly once, hence no
// copies. The child runs the file actions in the order they were added: prepare(), route() for
// each output, then close_the_rest().
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Own process group, no blocked signals, default handlers (an ignored SIGPIPE of ours
  // would otherwise be inherited), standard input from /dev/null, nothing above fd 2.
  int prepare() {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    int rc = ::posix_spawnattr_setflags(
        &attr_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 makes the child's own pid the group id, which is what lets killpg(pid) reach it and
    // its descendants in that group.
    if (rc == 0) rc = ::posix_spawnattr_setpgroup(&attr_, 0);
    if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr_, &none);
    if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr_, &all);
    if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    return rc;
  }

  // A negative write end means a discarded output, as open_pipe() leaves it. The copy made by dup2
  // lacks the close-on-exec flag, so it survives the exec while the original does not.
  int route(int target_fd, int pipe_write_end) {
    if (pipe_write_end < 0) {
      return ::posix_spawn_file_actions_addopen(&actions_, target_fd, "/dev/null", O_WRONLY, 0);
    }
    return ::posix_spawn_file_actions_adddup2(&actions_, pipe_write_end, target_fd);
  }

  // Must be added last: run earlier, it would close the pipe ends before they are copied to 1 and
  // 2.
  int close_the_rest() { return ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3); }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// The program as it will be run: a bare name looked up on PATH, then passed to the spawn hook.
std::expected<std::filesystem::path, ProcessError> program_to_run(
    const std::filesystem::path& program, std::span<const std::string> args) {
  std::filesystem::path found = program;
  if (program.native().find('/') == std::string::npos) {
    auto on_path = find_program_on_path(program.native());
    if (!on_path) return std::unexpected(ProcessError{ProcessFault::not_found, ENOENT});
    found = *on_path;
  }
  if (auto hook = spawn_hook()) {
    if (int refused = (*hook)(found, args); refused != 0) {
      return std::unexpected(refusal(refused, found));
    }
  }
  return found;
}

// The errno the grandchild reported, or 0 once the report pipe closed without one (the exec
// closed it).
int read_launch_report(int fd) {
  int error = 0;
  std::size_t got = 0;
  while (got < sizeof error) {
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(&error) + got, sizeof error - got);
    // End of file before the first byte means the exec succeeded; after only part of the 4 bytes
    // the report is broken and becomes EIO.
    if (n == 0) return got == 0 ? 0 : EIO;
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return error;
}

// The arguments of execv: the program's name, then `args`, then the terminating null.
struct ArgumentVector {
  // A copy would carry pointers into the texts of the original.
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;
  ArgumentVector(const std::filesystem::path& program, std::span<const std::string> args) {
    texts.reserve(args.size() + 1);
    texts.push_back(program.native());
    texts.insert(texts.end(), args.begin(), args.end());
    pointers = pointers_to(texts);
  }
  std::vector<std::string> texts;
  std::vector<char*> pointers;
};

// The grandchild of launch_detached, between fork and exec: only async-signal-safe calls.
// Failures are reported on `report` (the errno, 4 bytes) before the child ends.
[[noreturn]] void exec_detached(const char* program, char* const argv[], int report) {
  // `error` gates each step, so the first failure skips the later ones, exec included, and its
  // errno is reported. A freshly forked child leads no process group, which setsid requires.
  int error = 0;
  if (::setsid() < 0) error = errno;
  const int null = error == 0 ? ::open("/dev/null", O_RDWR) : -1;
  if (error == 0 && null < 0) error = errno;
  for (int fd = 0; error == 0 && fd <= 2; ++fd) {
    if (::dup2(null, fd) < 0) error = errno;
  }
  if (error == 0) {
    // Everything above standard error goes but the report pipe, which closes on exec.
    ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // exec resets caught signals but keeps ignored ones, so each is set to default here; the calls
    // for SIGKILL and SIGSTOP fail and their result is ignored.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
      ::sigaction(signal, &defaults, nullptr);
    ::execv(program, argv);
    error = errno;
  }
  (void)::write(report, &error, sizeof error);
  ::_exit(127);
}

struct PipeEnds {
  int read = -1;
  int write = -1;
};

// Leaves both ends at -1 for a discarded output, which route() and outputs_open() rely on.
// Close-on-exec keeps the ends out of programs that other threads start meanwhile.
int open_pipe(const OutputSink& sink, PipeEnds& ends) {
  if (sink.kind == OutputSink::Kind::discard) return 0;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  ends = {fds[0], fds[1]};
  return 0;
}

}  // namespace

std::string ProcessError::message() const {
  switch (fault) {
    case ProcessFault::invalid_command:
      return "The command to start is not valid.";
    case ProcessFault::timed_out:
      return "The program did not end in time.";
    default:
      break;
  }
  // The GNU strerror_r may return a fixed text and leave the buffer untouched, so its return value
  // is used, not `buffer`.
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);
}

void set_spawn_hook(SpawnHook hook) {
  auto next = hook ? std::make_shared<const SpawnHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(hook_mutex);
  current_hook = std::move(next);
}

// `pid` is set before the Process exists and does not change afterwards, so other threads may read
// it without a lock; the descriptors, streams and `status` belong to the waiting thread.
struct Process::State {
  struct Stream {
    int fd = -1;
    OutputSink sink;
    std::string captured;
    std::string pending;  // the start of a line whose line feed has not come yet

    void take(std::string_view chunk);
    void finish();
  };

  pid_t pid = -1;
  int pidfd = -1;
  Stream out;
  Stream err;
  std::optional<ExitStatus> status;  // known once the leader ended; it stays a zombie
  std::atomic<bool> reaped = false;  // read by kill_tree() from other threads
  bool finished = false;             // wait() returned a result

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State();

  bool outputs_open() const { return out.fd >= 0 || err.fd >= 0; }
  std::expected<void, ProcessError> check_exit();
  std::expected<void, ProcessError> read_ready(std::span<const pollfd> polled);
};

// Chunks need not end at line borders: "ab\r\ncd" hands over "ab" and keeps "cd", and a following
// "e\n" then hands over "cde". The view given to the callback points into `pending` and is valid
// only during the call.
void Process::State::Stream::take(std::string_view chunk) {
  if (sink.kind == OutputSink::Kind::capture) {
    captured.append(chunk);
    return;
  }
  if (sink.kind != OutputSink::Kind::lines) return;
  pending.append(chunk);
  std::size_t start = 0;
  for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string_view line(pending.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (sink.on_line) sink.on_line(line);
  }
  pending.erase(0, start);
}

void Process::State::Stream::finish() {
  close_fd(fd);
  if (sink.kind == OutputSink::Kind::lines && !pending.empty()) {
    // Moved out first, so `pending` is already empty when the callback runs and a second finish()
    // hands over nothing.
    std::string last = std::move(pending);
    pending.clear();
    if (sink.on_line) sink.on_line(last);
  }
}

// A failed start ends here too, with `pid` still -1, so only descriptors are closed. An unfinished
// tree is killed before waitpid, which would otherwise block for as long as the leader runs. After
// a result the leader is a zombie: waitpid returns at once, and other members of the group are
// left running.
Process::State::~State() {
  close_fd(out.fd);
  close_fd(err.fd);
  close_fd(pidfd);
  if (pid <= 0 || reaped) return;
  if (!finished) ::killpg(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

std::expected<void, ProcessError> Process::State::check_exit() {
  if (status) return {};
  siginfo_t info{};
  int rc;
  do {
    // WNOWAIT leaves the leader a zombie, which keeps its pid reserved. WNOHANG returns at once,
    // with `si_pid` still 0 if it has not ended.
    rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) {
    const int error = errno;
    reaped = error == ECHILD;  // someone else reaped it; nothing is left to wait for
    return std::unexpected(ProcessError{ProcessFault::wait_failed, error});
  }
  if (info.si_pid == 0) return {};
  if (info.si_code == CLD_EXITED) {
    // Exit code 3 gives {3, 0}; a death by SIGKILL gives {none, 9}.
    status = ExitStatus{info.si_status, 0};
  } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
    status = ExitStatus{std::nullopt, info.si_status};
  }
  return {};
}

// Reads each ready stream once, at most 65536 bytes, so a busy one cannot starve the other. A
// hang-up also sets `revents`: read returns what is left in the pipe and then 0, which ends the
// stream.
std::expected<void, ProcessError> Process::State::read_ready(std::span<const pollfd> polled) {
  char buffer[65536];
  for (const pollfd& p : polled) {
    if (p.revents == 0) continue;
    Stream& stream = p.fd == out.fd ? out : err;
    if (p.fd != stream.fd) continue;  // the pidfd
    ssize_t n = ::read(stream.fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      int error = errno;
      stream.finish();
      return std::unexpected(ProcessError{ProcessFault::wait_failed, error});
    }
    if (n == 0) {
      stream.finish();
      continue;
    }
    stream.take(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
  return {};
}

Process::Process(std::unique_ptr<State> state) : state_(std::move(state)) {}
Process::Process(Process&&) noexcept = default;
// Assigning over a running child destroys its State and so kills its tree. A moved-from Process
// has no State and may only be destroyed or assigned to.
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

pid_t Process::pid() const {
  return state_->pid;
}

// Still of use after wait() gave a result: the zombie leader keeps the group id taken, so
// remaining members of the group are reached.
void Process::kill_tree() {
  if (!state_->reaped) ::killpg(state_->pid, SIGKILL);
}

std::expected<Process, ProcessError> Process::start(const Command& command) {
  if (!command_is_valid(command)) {
    return std::unexpected(ProcessError{ProcessFault::invalid_command});
  }

  auto found = program_to_run(command.program, command.args);
  if (!found) return std::unexpected(found.error());
  const std::filesystem::path& program = *found;

  ArgumentVector argv(command.program, command.args);
  std::vector<std::string> env_texts = child_environment(command.env);
  std::vector<char*> envp = pointers_to(env_texts);

  auto state = std::make_unique<State>();
  state->out.sink = command.out;
  state->err.sink = command.err;
  PipeEnds out_pipe;
  PipeEnds err_pipe;
  SpawnSetup setup;
  int rc = open_pipe(command.out, out_pipe);
  // Stored before `rc` is checked, so the State closes the read end on each later failure.
  state->out.fd = out_pipe.read;
  if (rc == 0) rc = open_pipe(command.err, err_pipe);
  state->err.fd = err_pipe.read;
  if (rc == 0) rc = setup.prepare();
  if (rc == 0) rc = setup.route(1, out_pipe.write);
  if (rc == 0) rc = setup.route(2, err_pipe.write);
  if (rc == 0) rc = setup.close_the_rest();
  pid_t pid = -1;
  if (rc == 0) {
    rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attr(), argv.pointers.data(),
                       envp.data());
  }
  // While the parent holds a write end, the read side never sees end of file and wait() could not
  // finish.
  close_fd(out_pipe.write);
  close_fd(err_pipe.write);
  if (rc != 0) return std::unexpected(refusal(rc, program));

  state->pid = pid;
  // -1 on kernels before 5.3: the wait then polls. (This glibc declares pidfd_open without C
  // linkage, so the call goes through syscall().)
  state->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return Process(std::move(state));
}

std::expected<ProcessResult, ProcessError> Process::wait(std::optional<Deadline> deadline) {
  State& s = *state_;
  if (s.finished) return ProcessResult{*s.status, {}, {}};
  while (true) {
    if (auto checked = s.check_exit(); !checked) return std::unexpected(checked.error());
    // Both are needed: a descendant may hold an output open after the leader ended, and a child
    // may close its outputs and run on.
    if (s.status && !s.outputs_open()) break;

    std::vector<pollfd> polled;
    for (int fd : {s.out.fd, s.err.fd}) {
      if (fd >= 0) polled.push_back({fd, POLLIN, 0});
    }
    // Once the status is known the pidfd is left out: it stays readable for an ended process and
    // would make each poll return at once.
    bool watch_exit = !s.status;
    if (watch_exit && s.pidfd >= 0) polled.push_back({s.pidfd, POLLIN, 0});

    std::optional<steady_clock::duration> wait_for;
    if (deadline) {
      wait_for = std::clamp<steady_clock::duration>(*deadline - steady_clock::now(),
                                                    steady_clock::duration::zero(), longest_poll);
    }
    // With neither a pidfd nor an open output `polled` is empty, and poll() is just a sleep
    // between two exit checks.
    if (watch_exit && s.pidfd < 0) {
      wait_for = std::min<steady_clock::duration>(wait_for.value_or(exit_poll_interval),
                                                  exit_poll_interval);
    }
    int timeout_ms = -1;
    if (wait_for) {
      // Rounded up: 0.4 ms cut down to 0 would make the loop spin until the deadline.
      timeout_ms =
          static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*wait_for).count());
    }
    int ready = ::poll(polled.data(), polled.size(), timeout_ms);
    if (ready < 0 && errno != EINTR) {
      return std::unexpected(ProcessError{ProcessFault::wait_failed, errno});
    }
    if (ready > 0) {
      if (auto read = s.read_ready(polled); !read) return std::unexpected(read.error());
    }
    // Checked even when data was read, so steady output cannot push the deadline back. The second
    // exit check lets a child that ended just now count as a result. On a time-out the captured
    // text stays in the State for a later wait().
    if (deadline && steady_clock::now() >= *deadline) {
      if (auto checked = s.check_exit(); !checked) return std::unexpected(checked.error());
      if (!(s.status && !s.outputs_open())) {
        return std::unexpected(ProcessError{ProcessFault::timed_out, 0});
      }
    }
  }
  s.finished = true;
  return ProcessResult{*s.status, std::move(s.out.captured), std::move(s.err.captured)};
}

std::expected<ProcessResult, ProcessError> run_process(const Command& command,
                                                       std::optional<Process::Deadline> deadline) {
  auto process = Process::start(command);
  if (!process) return std::unexpected(process.error());
  auto result = process->wait(deadline);
  // Other errors need no kill here, as the destructor kills an unfinished tree. After a time-out
  // the second wait lets the sinks take the last output; it has a limit because a descendant that
  // left the group can keep a pipe open.
  if (result || result.error().fault != ProcessFault::timed_out) return result;
  process->kill_tree();
  (void)process->wait(steady_clock::now() + drain_after_kill);
  return std::unexpected(ProcessError{ProcessFault::timed_out, 0});
}

std::expected<void, ProcessError> launch_detached(const std::filesystem::path& program,
                                                  std::span<const std::string> args) {
  if (program.empty() || has_nul(program.native()) || std::ranges::any_of(args, has_nul)) {
    return std::unexpected(ProcessError{ProcessFault::invalid_command});
  }
  auto found = program_to_run(program, args);
  if (!found) return std::unexpected(found.error());
  // Built before the fork, since allocating memory is not async-signal-safe.
  ArgumentVector argv(program, args);

  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(refusal(errno, *found));
  // The grandchild puts /dev/null on 0 to 2, so the report pipe must sit above them.
  int report = ends[1];
  if (report <= 2) {
    report = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
    ::close(ends[1]);
  }
  if (report < 0) {
    const int error = errno;
    ::close(ends[0]);
    return std::unexpected(refusal(error, *found));
  }

  const pid_t middle = ::fork();
  if (middle == 0) {
    // _Fork: no fork handlers, which may take locks of threads this child does not have.
    const pid_t launched = ::_Fork();
    if (launched == 0) exec_detached(found->c_str(), argv.pointers.data(), report);
    if (launched < 0) {
      const int error = errno;
      (void)::write(report, &error, sizeof error);
    }
    ::_exit(0);
  }
  // Saved before close() can change errno. The write end must be closed before the report is read,
  // or the parent would wait for an end of file that its own copy holds back.
  const int fork_error = middle < 0 ? errno : 0;
  ::close(report);
  int error = fork_error;
  if (middle > 0) {
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = read_launch_report(ends[0]);
  }
  ::close(ends[0]);
  if (error != 0) return std::unexpected(refusal(error, *found));
  return {};
}

void kill_process_tree(pid_t pid) {
  if (pid <= 0 || pid == ::getpgrp()) return;
  ::killpg(pid, SIGKILL);
}

std::optional<std::filesystem::path> find_program_on_path(std::string_view name) {
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string search;
  if (const char* path = std::getenv("PATH")) {
    search = path;
  } else {
    search = "/bin:/usr/bin";
  }
  std::optional<std::filesystem::path> not_executable;
  std::string_view rest = search;
  while (true) {
    // An empty entry means the current folder: "/a::/b" tries /a, then ".", then /b. Without a
    // further colon, substr takes all that is left.
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      if (!not_executable) not_executable = candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return not_executable;
}

}  // namespace velmora
