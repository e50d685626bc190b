#pragma once
// A private desktop for tests that need a window: an X server of its own (Xvfb) and a D-Bus
// session bus of its own, both started on construction and ended on destruction. The process's
// DISPLAY and DBUS_SESSION_BUS_ADDRESS point at them meanwhile. Construct it first thing in
// main(), before any thread or toolkit starts; throws when either cannot start.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora::test {

class PrivateDesktop {
 public:
  PrivateDesktop() {
    std::string display = start(
        "Xvfb", {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1400x900x24", "-nolisten", "tcp"},
        x_pid_);
    ::setenv("DISPLAY", (":" + display).c_str(), 1);
    std::string bus = start(
        "dbus-daemon", {"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, bus_pid_);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
  }
  ~PrivateDesktop() {
    for (pid_t pid : {bus_pid_, x_pid_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  PrivateDesktop(const PrivateDesktop&) = delete;
  PrivateDesktop& operator=(const PrivateDesktop&) = delete;

 private:
  // Starts `argv` with "{fd}" replaced by a pipe's write end and returns the first line the
  // program writes there.
  static std::string start(const char* name, std::initializer_list<std::string> argv, pid_t& pid) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      std::vector<std::string> args;
      for (std::string arg : argv) {
        auto at = arg.find("{fd}");
        if (at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
        args.push_back(arg);
      }
      std::vector<char*> raw;
      for (auto& arg : args)
        raw.push_back(arg.data());
      raw.push_back(nullptr);
      // Nothing of the test's output: a server that outlives a crashed test (or a helper the bus
      // starts for it) must not hold the test runner's pipe open.
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execvp(raw[0], raw.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
      line += c;
    ::close(fds[0]);
    if (line.empty()) throw std::runtime_error(std::string(name) + " did not start");
    return line;
  }

  pid_t x_pid_ = -1;
  pid_t bus_pid_ = -1;
};

}  // namespace velmora::test
