#pragma once
// Runs the real velmora program as a child process with a private home (HOME, XDG folders and
// runtime folder in a temporary folder), so a test sees what a user or a script would: its exit
// code, what it printed and what it left in its data folder. A test that needs the program's
// window makes a PrivateDesktop first (support/private_desktop.h); the program inherits it.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

class ProgramHome {
 public:
  ProgramHome() {
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
  }

  std::filesystem::path data_folder() const { return home_ / "data" / "com.orbelin.velmora"; }
  const std::filesystem::path& path() const { return home_.path(); }

  std::vector<EnvChange> env() const {
    return {{"HOME", home_.path().string()},
            {"USERPROFILE", std::nullopt},
            {"XDG_DATA_HOME", (home_ / "data").string()},
            {"XDG_CACHE_HOME", (home_ / "cache").string()},
            {"XDG_CONFIG_HOME", (home_ / "config").string()},
            {"XDG_RUNTIME_DIR", (home_ / "run").string()},
            {"VELMORA_TEST_BRIDGE", std::nullopt}};
  }

  // The program started in the background, its outputs captured. `env_changes` come after the
  // private home's. With `as_other_user` the program runs as uid and gid 65534 (nobody), through
  // setpriv; the caller must be root.
  std::optional<Process> start(std::vector<std::string> args,
                               std::vector<EnvChange> env_changes = {},
                               bool as_other_user = false) const {
    Command command;
    command.program = VELMORA_BINARY;
    command.args = std::move(args);
    if (as_other_user) {
      command.args.insert(command.args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                                 command.program.string()});
      command.program = "setpriv";
    }
    command.env = env();
    command.env.insert(command.env.end(), env_changes.begin(), env_changes.end());
    command.out = OutputSink::capture();
    command.err = OutputSink::capture();
    auto process = Process::start(command);
    if (!process) {
      ADD_FAILURE() << "velmora did not start: " << process.error().message();
      return std::nullopt;
    }
    return std::move(*process);
  }

  ProcessResult run(std::vector<std::string> args, std::vector<EnvChange> env_changes = {},
                    bool as_other_user = false) const {
    auto process = start(std::move(args), std::move(env_changes), as_other_user);
    if (!process) return {};
    auto result = process->wait(std::chrono::steady_clock::now() + std::chrono::seconds(60));
    if (!result) {
      ADD_FAILURE() << "velmora did not end: " << result.error().message();
      return {};
    }
    return *result;
  }

 private:
  TempFolder home_;
};

}  // namespace velmora::test
