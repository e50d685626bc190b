// velmora_host itself, run as the browser runs it: a process whose standard input and output
// carry the frames, with the program found beside it through its own path.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host_streams.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

extern char** environ;

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// `code` stays -1 when the host didn't end in time, so a comparison with an expected exit fails.
struct Exit {
  int code = -1;
  std::string stderr_text;
  friend bool operator==(const Exit&, const Exit&) = default;
};

void PrintTo(const Exit& exit, std::ostream* out) {
  *out << "code " << exit.code << ", standard error \"" << exit.stderr_text << "\"";
}

// One run of the host at `program`, with its three standard streams in the test's hands.
class HostProcess {
 public:
  explicit HostProcess(const fs::path& program) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in_.host.get(), 0);
    ::posix_spawn_file_actions_adddup2(&actions, out_.host.get(), 1);
    ::posix_spawn_file_actions_adddup2(&actions, err_.host.get(), 2);
    // argv needs writable characters, so the path is copied into a string that lives until the
    // spawn call returns.
    std::string name = program.string();
    char* argv[] = {name.data(), nullptr};
    // Passing `environ` hands the host the variables set by the fixture, and the fake program
    // inherits them from the host.
    EXPECT_EQ(::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies by now. If the test kept these ends open, reads from the host's
    // output would never reach end of file.
    in_.host.reset();
    out_.host.reset();
    err_.host.reset();
  }
  ~HostProcess() {
    // wait() sets pid_ to -1 once the child is reaped, so a process number that may have been
    // reused is never signalled.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  const test::TestStream& browser() const { return in_.test; }
  const test::TestStream& output() const { return out_.test; }
  void close_input() { in_.test.close(); }

  // The exit code and what the host wrote to standard error, once it has ended (20 s at most).
  Exit wait() {
    Exit exit;
    int status = 0;
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // A host killed by a signal gets the shell's form of code: SIGKILL, signal 9, gives 137.
        exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
    }
    char buffer[512];
    // Reads to end of file, which needs every holder of the pipe's write end gone. A program
    // started by the host doesn't delay that, as its standard error is /dev/null.
    for (ssize_t n; (n = ::read(err_.test.fd(), buffer, sizeof buffer)) > 0;)
      exit.stderr_text.append(buffer, static_cast<std::size_t>(n));
    return exit;
  }

 private:
  test::PipeEnds in_ = test::pipe_into_host();
  test::PipeEnds out_ = test::pipe_out_of_host();
  test::PipeEnds err_ = test::pipe_out_of_host();
  pid_t pid_ = -1;
};

class HostProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a host that has already ended then returns an error instead of killing the test
    // program.
    std::signal(SIGPIPE, SIG_IGN);
    // The host looks for the program beside itself, so a copy in an empty folder lets each test
    // decide whether there is one.
    fs::copy_file(VELMORA_HOST, host);
    env.set("VELMORA_PIPE", (temp / "host.sock").string())
        .set("VELMORA_FAKE_APP_RECORD", record.string())
        .set("VELMORA_FAKE_APP_GATE", std::nullopt)
        .set("VELMORA_FAKE_APP_SERVE", std::nullopt);
  }

  std::string recorded() const {
    std::ifstream in(record);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::TempFolder temp;
  fs::path host = temp / "velmora_host";
  fs::path record = temp / "record";
  test::ScopedEnv env;
};

TEST_F(HostProgramTest, StartsTheProgramBesideItAndRelaysAllButAdds) {
  fs::copy_file(VELMORA_FAKE_APP, temp / "velmora");
  HostProcess process(host);
  const std::string add = R"({"type":"add","id":8,"url":"https://example.com/a.zip","start":true})";
  process.browser().send_frame(add);
  process.browser().send_frame(R"({"type":"ping","id":7,"version":1})");
  // The add was sent first, yet the pong is the first answer: the add is neither relayed nor
  // answered.
  EXPECT_EQ(process.output().next_body(),
            R"({"type":"pong","id":7,"version":1,"appVersion":"1.1.1","catchRules":null})");
  process.close_input();
  EXPECT_EQ(process.wait(), (Exit{0, ""}));
  // The fake program records a request before it answers, so the ping's line is already in the
  // file when the pong arrives.
  EXPECT_EQ(recorded(),
            "args=0\nsession=1\nstdin=/dev/null\nstdout=/dev/null\nstderr=/dev/null\nserving\n"
            "request={\"type\":\"ping\",\"id\":7,\"version\":1}\n");
}

TEST_F(HostProgramTest, WithoutTheProgramAnswersAloneUntilTheBrowserGoes) {
  HostProcess process(host);
  process.browser().send_frame(R"({"type":"show","id":7})");
  EXPECT_EQ(process.output().next_body(),
            R"({"type":"error","id":7,"code":"app_unavailable",)"
            R"("message":"Velmora isn't running. Open the Velmora app and try again."})");
  // The stated length is one byte more than 1 MiB (1,048,576). Input is still open, so it is this
  // frame that ends the host, with code 0 and no further output.
  process.browser().write(test::frame_of("", 1'048'577));
  EXPECT_EQ(process.wait(), (Exit{0, ""}));
  EXPECT_TRUE(process.output().ends());
}

}  // namespace
}  // namespace velmora::host
