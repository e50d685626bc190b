/*
 * Runs run_host on its own thread in a fresh folder and checks which of two ways it serves the
 * browser: through the program behind the pipe, or by answering app_unavailable itself. A fake
 * program stands in for the real one; it notes what it does in the record file and waits for the
 * gate file before it serves. Tests arrange the folder and the environment first, then call
 * start_host, trade frames with the browser's streams and finish with host_ended, which closes the
 * browser's input. The last test checks only how a HostSetup is filled from the environment.
 */
#include "host/run_host.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <csignal>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "core/process.h"
#include "host_streams.h"
#include "platform/autostart.h"
#include "platform/local_endpoint.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "unit/ipc/other_user.h"

namespace velmora::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view ping_7 = R"({"type":"ping","id":7,"version":1})";
constexpr std::string_view pong_7 =
    R"({"type":"pong","id":7,"version":1,"appVersion":"1.1.1","catchRules":null})";
// Compared byte for byte, so the order of the keys and the wording of the message are part of what
// is checked.
constexpr std::string_view unavailable_7 =
    R"({"type":"error","id":7,"code":"app_unavailable",)"
    R"("message":"Velmora isn't running. Open the Velmora app and try again."})";

// A file that does not exist yet gives an empty string, which lets record_has poll before the fake
// program has written anything.
std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits (20 s at most) until the fake program's record holds `line`.
bool record_has(const fs::path& record, const std::string& line) {
  for (auto until = std::chrono::steady_clock::now() + 20s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
    std::istringstream lines(read_text(record));
    // Whole lines are compared, so a line still being written does not match until its text is
    // complete.
    for (std::string seen; std::getline(lines, seen);)
      if (seen == line) return true;
  }
  return false;
}

// The host of a test: its folder (where the program may sit as `velmora`), a pipe of its own in
// that folder, the browser's streams, and the fake program's record and gate.
class RunHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    // Must come before a fake program starts, since these variables tell it where its files are.
    // The last one is unset so that a value from the surrounding shell cannot leak in.
    env.set("VELMORA_PIPE", pipe.string())
        .set("VELMORA_FAKE_APP_RECORD", record.string())
        .set("VELMORA_FAKE_APP_GATE", gate.string())
        .set("VELMORA_FAKE_APP_SERVE", std::nullopt);
  }

  void TearDown() override {
    // The hook is not tied to the fixture and may refer to a test's local variables, so it is
    // cleared here even when a failed ASSERT left the test early.
    set_spawn_hook({});
    browser_in.test.close();
    if (host.valid()) {
      EXPECT_EQ(host.wait_for(20s), std::future_status::ready);
    }
  }

  void put_program_beside() { fs::copy_file(VELMORA_FAKE_APP, temp / "velmora"); }

  void start_host(HostTimings timings = {}) {
    HostSetup setup{browser_in.host.get(), browser_out.host.get(), pipe, temp / "velmora_host",
                    timings};
    // The setup is captured by copy because start_host returns while the host is still running.
    host = std::async(std::launch::async, [setup] { return run_host(setup); });
  }

  bool host_ended() {
    // Closing the browser's input is what makes the host finish, so the wait comes after it. A
    // test must have read its replies' requests through before calling this.
    browser_in.test.close();
    if (host.wait_for(20s) != std::future_status::ready) return false;
    EXPECT_TRUE(host.get().has_value());
    return true;
  }

  // The order of the members matters: the paths below are built from temp, and since destruction
  // runs backwards, the host's future is waited for before the streams, the environment and the
  // folder go away.
  test::TempFolder temp;
  fs::path pipe = temp / "host.sock";
  fs::path record = temp / "record";
  fs::path gate = temp / "gate";
  test::ScopedEnv env;
  test::PipeEnds browser_in = test::pipe_into_host();
  test::PipeEnds browser_out = test::pipe_out_of_host();
  std::future<std::expected<void, std::string>> host;
  const test::TestStream& browser = browser_in.test;
  const test::TestStream& from_host = browser_out.test;
};

TEST_F(RunHostTest, TheRunningProgramIsUsedAsItIsAndNothingIsStarted) {
  // Creating the empty gate file before the program starts lets it serve without waiting.
  std::ofstream(gate).flush();
  Command serving;
  serving.program = VELMORA_FAKE_APP;
  auto program = Process::start(serving);
  ASSERT_TRUE(program.has_value());
  // The host must not start earlier, or it could find no server yet and try to start one.
  ASSERT_TRUE(record_has(record, "serving"));

  // With a program available to start, an empty list at the end shows that the host chose not to,
  // rather than that it had nothing to start.
  put_program_beside();
  std::vector<fs::path> started;
  set_spawn_hook([&](const fs::path& program, std::span<const std::string>) {
    started.push_back(program);
    return 0;
  });
  start_host();
  browser.send_frame(ping_7);
  EXPECT_EQ(from_host.next_body(), pong_7);
  EXPECT_TRUE(host_ended());
  EXPECT_TRUE(program->wait(std::chrono::steady_clock::now() + 20s).has_value())
      << "the program sees the host go";
  set_spawn_hook({});
  // Read only after host_ended() has collected the host's result, so the host's thread can no
  // longer be adding to the list.
  EXPECT_EQ(started, std::vector<fs::path>{});
}

TEST_F(RunHostTest, AProgramBesideTheHostIsStartedAloneAndUsedOnceItsPipeOpens) {
  put_program_beside();
  start_host();
  // This is the last of the five lines compared below, so once it is there the record can be read
  // whole.
  ASSERT_TRUE(record_has(record, "stderr=/dev/null"));
  const std::string started = read_text(record);
  // An exact match also shows that the program is not serving yet, as the gate is still closed.
  // Streams on /dev/null keep its output out of the frames the host writes to the browser.
  EXPECT_EQ(started, "args=0\nsession=1\nstdin=/dev/null\nstdout=/dev/null\nstderr=/dev/null\n");

  // The host keeps trying until the program's pipe opens late.
  std::ofstream(gate).flush();
  ASSERT_TRUE(record_has(record, "serving"));
  browser.send_frame(ping_7);
  EXPECT_EQ(from_host.next_body(), pong_7);
  EXPECT_TRUE(host_ended());
}

TEST_F(RunHostTest, AProgramThatNeverOpensItsPipeLeavesTheHostAnsweringAlone) {
  env.set("VELMORA_FAKE_APP_SERVE", "no");
  put_program_beside();
  // Three tries with a pause of 1 ms, so the host gives up almost at once instead of after the
  // default wait.
  start_host(HostTimings{3, 1ms});
  browser.send_frame(ping_7);
  EXPECT_EQ(from_host.next_body(), unavailable_7);
  // Checked with a wait, since the host's answer may arrive before the started program has written
  // its record.
  EXPECT_TRUE(record_has(record, "args=0")) << "it was started";
  EXPECT_TRUE(host_ended());
}

TEST_F(RunHostTest, WithNothingToStartTheFirstRequestIsAnsweredAtOnce) {
  // Were the host to wait for a program, it would wait far longer than the test does.
  start_host(HostTimings{80, 10min});
  browser.send_frame(ping_7);
  EXPECT_EQ(from_host.next_body(), unavailable_7);
  EXPECT_TRUE(host_ended());
}

TEST_F(RunHostTest, AServerOfAnotherUserIsNeverSentAByte) {
  ASSERT_EQ(::geteuid(), 0u) << "serving as another user needs root, as the test command runs";
  // The other user must be able to create its socket inside this folder.
  ASSERT_EQ(::chmod(temp.path().c_str(), 0777), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and its last byte is left alone, so the path stays null-terminated.
  pipe.native().copy(address.sun_path, sizeof address.sun_path - 1);
  // Exit code: 0 when its one client sent nothing, 1 when it sent something, 2 when none came.
  const pid_t other = test::listen_as_other_user(address, [](int fd) {
    pollfd wanted{fd, POLLIN, 0};
    if (::poll(&wanted, 1, 20'000) != 1) return 2;
    const int client = ::accept(fd, nullptr, nullptr);
    char byte = 0;
    // A read of 0 means that the host closed the connection without sending anything.
    return ::read(client, &byte, 1) == 0 ? 0 : 1;
  });
  ASSERT_GT(other, 0);

  start_host();
  browser.send_frame(ping_7);
  EXPECT_EQ(from_host.next_body(), unavailable_7);
  // Waited for before host_ended(), so the host has to drop the connection while the browser is
  // still there.
  EXPECT_EQ(test::wait_for_child(other), 0);
  EXPECT_TRUE(host_ended());
}

TEST(HostSetup, ThePipeIsTheOneVelmoraPipeNames) {
  test::ScopedEnv env;
  env.set("VELMORA_PIPE", "/run/elsewhere.sock");
  EXPECT_EQ(pipe_path_from_environment(), "/run/elsewhere.sock");
  env.set("VELMORA_PIPE", "");
  EXPECT_EQ(pipe_path_from_environment(), "") << "used as it is, even empty";
  // The byte 0xFF never occurs in UTF-8, and a path that is not valid text falls back to the
  // default, just as an unset variable does.
  env.set("VELMORA_PIPE", "/run/\xFF.sock");
  EXPECT_EQ(pipe_path_from_environment(), default_local_endpoint().socket);
  env.set("VELMORA_PIPE", std::nullopt);
  EXPECT_EQ(pipe_path_from_environment(), default_local_endpoint().socket);

  const HostSetup setup = host_setup_for_browser();
  EXPECT_EQ(setup.browser_in, 0);
  EXPECT_EQ(setup.browser_out, 1);
  EXPECT_EQ(setup.host_program, running_program_path());
  // 80 tries with pauses of 250 ms come to about 20 seconds of waiting for a started program.
  EXPECT_EQ(setup.timings.launch_tries, 80);
  EXPECT_EQ(setup.timings.try_pause, 250ms);
}

}  // namespace
}  // namespace velmora::host
