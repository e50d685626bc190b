/*
 * Starts real child processes, mostly shell scripts, to check how they are launched, captured,
 * timed out, killed and reaped. program and shell build a Command; run_ok runs it to its end,
 * while Process::start gives a handle for tests that wait or kill themselves. read_stat,
 * live_members and eventually watch /proc, because other processes change state in their own time.
 * The spawn hook outlives the test that sets it, so the fixture clears it after each one.
 */
#include "core/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/proc_file.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Sets no output sinks; a test that wants the output has to add a capture itself.
Command program(fs::path path, std::vector<std::string> args = {}) {
  Command command;
  command.program = std::move(path);
  command.args = std::move(args);
  return command;
}

// After -c and the script, sh takes the next argument as $0. The extra "sh" fills that place, so
// the arguments in extra begin at $1 and "$@" holds exactly those.
Command shell(std::string script, std::vector<std::string> extra = {}) {
  Command command = program("/bin/sh", {"-c", std::move(script), "sh"});
  command.args.insert(command.args.end(), extra.begin(), extra.end());
  command.out = OutputSink::capture();
  command.err = OutputSink::capture();
  return command;
}

// The ten second deadline turns a hung child into a failed test. On an error the caller gets an
// empty result and can go on with its checks.
ProcessResult run_ok(const Command& command) {
  auto result = run_process(command, std::chrono::steady_clock::now() + 10s);
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(result.has_value()) << result.error().message();
  return result ? *result : ProcessResult{};
}

// What is needed to tell whether a process belongs to a group and still runs. state is the
// kernel's one-letter code, with 'Z' for a zombie.
struct ProcStat {
  std::string name;
  char state;
  pid_t pgrp;
};

std::optional<ProcStat> read_stat(pid_t pid) {
  const std::string text = test::read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  // The name stands in parentheses and may contain spaces or parentheses itself, so it runs from
  // the first '(' to the last ')'. "12 (a) b) S 1 12" gives the name "a) b", state S and group 12.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(text.substr(close + 1));
  ProcStat stat{text.substr(open + 1, close - open - 1), 0, 0};
  pid_t parent;
  // parent is read only to step over the field between state and group.
  rest >> stat.state >> parent >> stat.pgrp;
  return stat;
}

// Live (not zombie) processes of the process group `pgrp`.
std::vector<std::string> live_members(pid_t pgrp) {
  std::vector<std::string> members;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // /proc also has entries that are not processes, such as "meminfo", on which stoi would throw.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and this read, so a missing stat is skipped and is no
    // failure.
    auto stat = read_stat(std::stoi(name));
    if (stat && stat->pgrp == pgrp && stat->state != 'Z') members.push_back(stat->name);
  }
  return members;
}

// Polls every 5 ms for up to five seconds. The check after the loop still counts a condition that
// came true during the last sleep.
bool eventually(const std::function<bool()>& condition) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms)) {
    if (condition()) return true;
  }
  return condition();
}

class ProcessTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too. A hook left in place would act on the next test's launches
  // through references to locals that are gone.
  void TearDown() override { set_spawn_hook({}); }
};

TEST_F(ProcessTest, CapturesBothStreamsAndExitCode) {
  ProcessResult result = run_ok(shell("printf 'out\\0put'; printf err >&2; exit 3"));
  EXPECT_EQ(result.status, (ExitStatus{3, 0}));
  // The length is given because the literal contains a NUL: three bytes, the NUL and three more
  // make 7.
  EXPECT_EQ(result.out, std::string("out\0put", 7));
  EXPECT_EQ(result.err, "err");
}

TEST_F(ProcessTest, ReportsExitCodesAndSignals) {
  struct Case {
    const char* script;
    ExitStatus status;
  };
  // Code and signal exclude each other: a normal exit has signal 0, and a child ended by SIGTERM
  // has no code at all, not the shell's 143.
  for (const Case& c : {Case{"exit 0", {0, 0}}, Case{"exit 255", {255, 0}},
                        Case{"kill -TERM $$", {std::nullopt, SIGTERM}}}) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(run_ok(shell(c.script)).status, c.status);
  }
}

// Both pipes fill far beyond their buffers; reading only one at a time would stall the child.
TEST_F(ProcessTest, LargeOutputOnBothStreamsDoesNotStall) {
  ProcessResult result = run_ok(shell("seq 1 200000; seq 1 200000 >&2"));
  EXPECT_TRUE(result.status.success());
  // Digits plus a newline for each number from 1 to 200000: 18 + 270 + 3600 + 45000 + 540000 +
  // 700007 = 1288895.
  EXPECT_EQ(result.out.size(), 1288895u);
  EXPECT_EQ(result.err, result.out);
}

TEST_F(ProcessTest, StreamsLinesOfEachOutput) {
  std::vector<std::string> out_lines;
  std::vector<std::string> err_lines;
  // Covers the edges of line splitting: "\r\n" loses its carriage return, an empty line is kept,
  // "last" arrives without a newline, and the newline that ends "e2" adds no empty line.
  Command command = shell("printf 'a\\nb\\r\\n\\nlast'; printf 'e1\\ne2\\n' >&2");
  command.out = OutputSink::lines([&](std::string_view line) { out_lines.emplace_back(line); });
  command.err = OutputSink::lines([&](std::string_view line) { err_lines.emplace_back(line); });
  ProcessResult result = run_ok(command);
  EXPECT_THAT(out_lines, ElementsAre("a", "b", "", "last"));
  EXPECT_THAT(err_lines, ElementsAre("e1", "e2"));
  // Output that goes to a line sink is not captured as well.
  EXPECT_TRUE(result.out.empty());
}

TEST_F(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  // printf repeats its format for each argument, so each one is followed by a bar and the empty
  // last one shows as "||". Nothing is split or expanded on the way.
  ProcessResult result =
      run_ok(shell("printf '%s|' \"$@\"", {"two words", "$HOME", "\"quoted\"", "; rm -rf x", ""}));
  EXPECT_EQ(result.out, "two words|$HOME|\"quoted\"|; rm -rf x||");
}

TEST_F(ProcessTest, EnvironmentChangesApplyOnTopOfOwn) {
  ::setenv("VELMORA_TEST_KEPT", "kept", 1);
  ::setenv("VELMORA_TEST_GONE", "gone", 1);
  // ${NAME-unset} prints "unset" only for a variable that does not exist, which tells a removed
  // variable from an empty one.
  Command command = shell(
      "printf '%s,%s,%s,%s' \"${VELMORA_TEST_KEPT-unset}\" \"${VELMORA_TEST_GONE-unset}\" "
      "\"${VELMORA_TEST_NEW-unset}\" \"${VELMORA_TEST_TWICE-unset}\"");
  // nullopt removes a variable, and of two entries with the same name the later one wins.
  command.env = {{"VELMORA_TEST_GONE", std::nullopt},
                 {"VELMORA_TEST_NEW", "a=b c"},
                 {"VELMORA_TEST_TWICE", "first"},
                 {"VELMORA_TEST_TWICE", "second"}};
  EXPECT_EQ(run_ok(command).out, "kept,unset,a=b c,second");
  ::unsetenv("VELMORA_TEST_KEPT");
  ::unsetenv("VELMORA_TEST_GONE");
}

TEST_F(ProcessTest, ChildGetsNullInputAndNoInheritedDescriptors) {
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  // A number below 3 would be one of the standard streams, which the child gets anew, and the test
  // would prove nothing.
  ASSERT_GE(leaked, 3);
  // No pipeline: the shell would hold the pipe's ends for a moment while ls looks.
  ProcessResult result = run_ok(shell("readlink /proc/$$/fd/0; ls /proc/$$/fd"));
  ::close(leaked);
  // $$ is the shell, so ls lists the shell's descriptors and not its own. The leaked one would
  // appear as a fourth line.
  EXPECT_EQ(result.out, "/dev/null\n0\n1\n2\n");
}

TEST_F(ProcessTest, FindsBareNamesOnPath) {
  // The name has no slash and must be searched for; shell() would not test this, since it gives
  // the full path.
  Command command = program("sh", {"-c", "echo found"});
  command.out = OutputSink::capture();
  EXPECT_EQ(run_ok(command).out, "found\n");
}

TEST_F(ProcessTest, DeadlineReturnsTimedOutAndTheChildCanBeKilled) {
  auto process = Process::start(program("/bin/sleep", {"30"}));
  ASSERT_TRUE(process.has_value());
  auto begin = std::chrono::steady_clock::now();
  // A passed deadline ends only the wait. The child runs on, and the same Process can still be
  // killed and waited for again.
  auto waited = process->wait(begin + 100ms);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error().fault, ProcessFault::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s);
  process->kill_tree();
  auto result = process->wait();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status, (ExitStatus{std::nullopt, SIGKILL}));
}

TEST_F(ProcessTest, RunProcessKillsTheTreeAtItsDeadline) {
  auto begin = std::chrono::steady_clock::now();
  // The caller gets no handle here, so run_process has to end the children itself. The three
  // second bound is far below the sleeps of 300 seconds.
  auto result = run_process(shell("sleep 300 & sleep 300"), begin + 200ms);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().fault, ProcessFault::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 3s);
}

// The background sleep keeps the output pipe open after the leader dies; the group kill
// must reach it so the outputs close and nothing survives.
TEST_F(ProcessTest, KillTreeLeavesNoSurvivors) {
  auto process = Process::start(shell("sleep 300 & sleep 300"));
  ASSERT_TRUE(process.has_value());
  // The child leads a process group of its own, so its pid is also the number of the group.
  const pid_t group = process->pid();
  // Waits until both processes have become "sleep"; a kill sent earlier could arrive before the
  // shell has started them.
  ASSERT_TRUE(eventually([&] { return std::ranges::count(live_members(group), "sleep") == 2; }));

  // Both calls have to do nothing, or the test program would kill itself here.
  kill_process_tree(0);            // never our own group
  kill_process_tree(::getpgrp());  // nor the caller's
  process->kill_tree();
  auto result = process->wait(std::chrono::steady_clock::now() + 5s);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->status.signal, SIGKILL);
  // The background sleep is a child of the shell, not of this program, so its end is polled for
  // and not waited on.
  EXPECT_TRUE(eventually([&] { return live_members(group).empty(); }));
}

TEST_F(ProcessTest, DroppingAnUnfinishedProcessKillsAndReapsIt) {
  pid_t group;
  {
    auto process = Process::start(shell("sleep 300 & sleep 300"));
    ASSERT_TRUE(process.has_value());
    group = process->pid();
    ASSERT_TRUE(eventually([&] { return std::ranges::count(live_members(group), "sleep") == 2; }));
  }
  // There is no polling here: the destructor must have reaped the leader by the time the block
  // ends.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(group)));  // reaped, not a zombie
  EXPECT_TRUE(eventually([&] { return live_members(group).empty(); }));
}

TEST_F(ProcessTest, StartFailuresAreToldApart) {
  const test::TempFolder temp;
  const fs::path& dir = temp.path();
  const fs::path not_executable = dir / "plain.txt";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  // No execute bit is left for anyone, so on Linux even root is refused.
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

  struct Case {
    const char* name;
    Command command;
    ProcessFault fault;
  };
  Command bad_env = program("/bin/true");
  // A name with '=' would shift the split: "A=B" with the value "c" would reach the child as A
  // with the value "B=c".
  bad_env.env = {{"A=B", "c"}};
  // Exec refuses a folder with the same error as a file without the execute bit, yet only the file
  // counts as blocked by policy. A NUL in an argument is refused beforehand, since the system
  // would cut the argument there.
  const Case cases[] = {
      {"missing file", program(dir / "missing"), ProcessFault::not_found},
      {"missing bare name", program("velmora-no-such-program"), ProcessFault::not_found},
      {"not executable", program(not_executable), ProcessFault::blocked_by_policy},
      {"folder", program(dir), ProcessFault::start_failed},
      {"empty program", program(""), ProcessFault::invalid_command},
      {"nul in argument", program("/bin/true", {std::string("a\0b", 3)}),
       ProcessFault::invalid_command},
      {"bad env name", bad_env, ProcessFault::invalid_command},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = Process::start(c.command);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().fault, c.fault);
    EXPECT_FALSE(started.error().message().empty());
  }
}

TEST_F(ProcessTest, SpawnHookRefusesLikeTheSystem) {
  std::vector<std::string> seen;
  // The hook holds this by reference, so each later assignment changes the answer for the next
  // start. It is an errno value, and 0 lets the program run.
  int refuse_with = EACCES;
  set_spawn_hook([&](const fs::path& program, std::span<const std::string> args) {
    seen.push_back(program.string() + " " + (args.empty() ? "" : args.front()));
    return refuse_with;
  });

  auto blocked = Process::start(program("/bin/true", {"x"}));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_TRUE(blocked.error().blocked_by_policy());
  EXPECT_EQ(blocked.error().message(), "Permission denied");

  refuse_with = EPERM;
  EXPECT_TRUE(Process::start(program("true")).error().blocked_by_policy());
  refuse_with = EACCES;
  // Refused on a file that is not there: no policy at work.
  EXPECT_EQ(Process::start(program("/no/such/file")).error().fault, ProcessFault::start_failed);
  refuse_with = EIO;
  EXPECT_EQ(Process::start(program("/bin/true")).error().fault, ProcessFault::start_failed);
  refuse_with = 0;
  EXPECT_TRUE(run_ok(program("/bin/true")).status.success());

  // Four refused starts and the one that was allowed: the hook is asked before each of them.
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen.front(), "/bin/true x");
  // The trailing space comes from joining the program with an empty text when there are no
  // arguments.
  EXPECT_EQ(fs::path(seen[1]).filename().string(), "true ");  // looked up on PATH first
}

// Fields of /proc/<pid>/status such as "SigIgn".
std::string status_field(pid_t pid, std::string_view name) {
  std::istringstream in(test::read_proc_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    // The colon keeps a name from matching a longer one that begins the same way. For "PPid:\t42"
    // the value is searched from index 5 and "42" is returned.
    if (line.starts_with(std::string(name) + ":"))
      return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  }
  return "<none>";
}

TEST_F(ProcessTest, ADetachedLaunchRunsOnAloneInASessionOfItsOwn) {
  const test::TempFolder temp;
  const fs::path pid_file = temp / "pid";
  int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
  ASSERT_GE(leaked, 3);
  // An ignored signal stays ignored across exec. Ignoring SIGPIPE here lets the SigIgn check below
  // show that the launch resets it.
  std::signal(SIGPIPE, SIG_IGN);
  // The script writes its pid to a second file and renames it, so the test cannot read a
  // half-written number. exec keeps the pid, which then belongs to sleep.
  auto launched = launch_detached(
      "/bin/sh", std::vector<std::string>{
                     "-c", "echo $$ > \"$0.new\" && mv \"$0.new\" \"$0\" && exec sleep 30",
                     pid_file.string()});
  std::signal(SIGPIPE, SIG_DFL);
  ::close(leaked);
  ASSERT_TRUE(launched.has_value()) << launched.error().message();

  pid_t pid = 0;
  ASSERT_TRUE(eventually([&] { return std::ifstream(pid_file) >> pid && pid > 0; }));
  // Until exec has happened the pid is still the shell, so the checks below wait for the new name.
  ASSERT_TRUE(eventually([&] { return read_stat(pid) && read_stat(pid)->name == "sleep"; }));
  // A process whose session number is its own pid leads that session.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_NE(status_field(pid, "PPid"), std::to_string(::getpid())) << "not a child of ours";
  EXPECT_EQ(status_field(pid, "SigIgn"), "0000000000000000");
  EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
  // The descriptors and what they name; sleep may hold a file of its own for a moment at start.
  const auto descriptors = [&] {
    std::vector<std::string> fds;
    // Descriptors may vanish while they are listed; with an error code that ends in an incomplete
    // list and another try, not an exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
      fds.push_back(entry.path().filename().string() + " " +
                    fs::read_symlink(entry, error).string());
    std::ranges::sort(fds);
    return fds;
  };
  const std::vector<std::string> null_streams = {"0 /dev/null", "1 /dev/null", "2 /dev/null"};
  EXPECT_TRUE(eventually([&] { return descriptors() == null_streams; }))
      << ::testing::PrintToString(descriptors());
  ::kill(pid, SIGKILL);
  // waitpid gives -1 when there are no children at all; 0 would mean that one is still running.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "no child of ours is left to reap";
}

// The caller learns of a failed start with the same kinds of fault as from Process::start, though
// a detached program does not become its child.
TEST_F(ProcessTest, ADetachedLaunchThatCannotStartSaysWhy) {
  const test::TempFolder temp;
  const fs::path not_executable = temp / "plain.txt";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<std::string> none;

  auto missing = launch_detached(temp / "missing", none);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().fault, ProcessFault::not_found);
  auto refused = launch_detached(not_executable, none);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Permission denied");
  EXPECT_EQ(launch_detached("", none).error().fault, ProcessFault::invalid_command);

  // The hook covers detached launches as well, and its errno value supplies the message.
  set_spawn_hook([](const fs::path&, std::span<const std::string>) { return EIO; });
  EXPECT_EQ(launch_detached("/bin/true", none).error().message(), "Input/output error");
}

// Captured output is handed over once: the first wait returns "once", the second only repeats the
// status.
TEST_F(ProcessTest, WaitAfterAResultRepeatsTheStatus) {
  auto process = Process::start(shell("printf once; exit 4"));
  ASSERT_TRUE(process.has_value());
  auto first = process->wait();
  auto second = process->wait();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->out, "once");
  EXPECT_EQ(second->status, (ExitStatus{4, 0}));
  EXPECT_TRUE(second->out.empty());
}

}  // namespace
}  // namespace velmora
