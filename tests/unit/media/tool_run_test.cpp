/*
 * Runs helper programs through the media tool layer, with a scripted fake standing in for yt-dlp,
 * and checks output, retries, time limits and cancellation. RefusedStarts puts a hook in front of
 * each process start, so a refusal can be produced without a real security policy. The fixture
 * owns the fake, which scripts a run beforehand and reports afterwards which runs and
 * grandchildren there were. Tests that end a run early also check that the whole process tree is
 * gone.
 */
#include "media/tool_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "manager/sidecar_net_settings.h"
#include "support/fake_ytdlp.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using std::chrono::steady_clock;

// The pauses are a few milliseconds so that retries cost little, while run_limit stays long enough
// not to end an ordinary run of the fake.
constexpr ToolTimings quick{.refused_start_step = 20ms,
                            .refused_start_retry = 20ms,
                            .run_limit = 10s,
                            .cancel_check = 20ms};

// Refuses the first `refusals` starts as the system refuses a program it won't run, and notes
// when each start was tried.
class RefusedStarts {
 public:
  // The hook keeps a pointer to this object and is shared by all starts, so the object must
  // outlive the starts it watches, and two of them must not be alive together.
  explicit RefusedStarts(int refusals) : left_(refusals) {
    set_spawn_hook([this](const std::filesystem::path&, std::span<const std::string>) {
      std::lock_guard lock(mutex_);
      tries_.push_back(steady_clock::now());
      // With refusals = 2 the counter reads 2, then 1, and both starts get EACCES; the third reads
      // 0 and goes ahead.
      return left_-- > 0 ? EACCES : 0;
    });
  }
  ~RefusedStarts() { set_spawn_hook({}); }

  std::vector<steady_clock::time_point> tries() const {
    std::lock_guard lock(mutex_);
    return tries_;
  }

 private:
  mutable std::mutex mutex_;
  int left_;
  std::vector<steady_clock::time_point> tries_;
};

class ToolRunTest : public ::testing::Test {
 protected:
  void TearDown() override { set_sidecar_net_settings({}); }
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
};

TEST_F(ToolRunTest, AHelperGivesTheFirstLineOfItsOutput) {
  struct Case {
    std::string_view out;
    std::optional<std::string> line;
  };
  // The exit status 3 and the stderr noise don't spoil the result. A bare line feed is an empty
  // first line, while no output at all gives no value. The byte FF is not UTF-8 and comes back as
  // U+FFFD, the bytes EF BF BD.
  const Case cases[] = {
      {"2025.01.01\r\n", "2025.01.01"},
      {"\n", ""},
      {"", std::nullopt},
      {"  ffmpeg version 7.1 \nbuilt with gcc\n", "ffmpeg version 7.1"},
      {"no line feed", "no line feed"},
      {"bad \xff byte\n", "bad \xef\xbf\xbd byte"},
  };
  const auto output_file = fake.folder() / "output";
  for (const Case& c : cases) {
    test::write_whole_file(output_file, c.out);
    fake.clear();
    fake.print_file(output_file).print_error("noise on stderr\n").exit_with(3);
    EXPECT_EQ(run_helper_with_retry("yt-dlp", {"--version"}, quick), c.line) << c.out;
  }
  const std::vector<test::FakeRun> runs = fake.runs();
  ASSERT_FALSE(runs.empty());
  EXPECT_THAT(runs.back().args, ::testing::ElementsAre("--version"));
  EXPECT_EQ(run_helper_with_retry("ffmpeg", {"-version"}, quick), std::nullopt);  // missing
}

TEST_F(ToolRunTest, AHelperKeepsItsOutputsAndExitStatus) {
  fake.print("out").print_error("err").exit_with(7);
  auto output = run_helper_output("yt-dlp", {}, quick);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->status.code, 7);
  EXPECT_EQ(output->out, "out");
  EXPECT_EQ(output->err, "err");
}

TEST_F(ToolRunTest, RefusedStartsAreTriedFourTimesWithGrowingPauses) {
  fake.print("2025.01.01\n");
  {
    RefusedStarts refused(2);
    EXPECT_EQ(run_helper_with_retry("yt-dlp", {"--version"}, quick), "2025.01.01");
    const auto tries = refused.tries();
    ASSERT_EQ(tries.size(), 3u);
    // The pause grows by one step per refusal: at least 20 ms after the first and 40 ms after the
    // second.
    EXPECT_GE(tries[1] - tries[0], 1 * quick.refused_start_step);
    EXPECT_GE(tries[2] - tries[1], 2 * quick.refused_start_step);
  }
  {
    RefusedStarts refused(4);
    const auto started = steady_clock::now();
    auto output = run_helper_output("yt-dlp", {"--version"}, quick);
    ASSERT_FALSE(output.has_value());
    EXPECT_TRUE(output.error().blocked());
    EXPECT_EQ(output.error().process.error, EACCES);
    EXPECT_EQ(refused.tries().size(), 4u);
    // Ten steps are 1 + 2 + 3 + 4, so 200 ms: the fourth refusal is followed by a pause as well,
    // though no fifth try comes.
    EXPECT_GE(steady_clock::now() - started, 10 * quick.refused_start_step);
  }
  {
    // Any other refusal is reported at once.
    RefusedStarts refused(0);
    // This replaces the hook that RefusedStarts set; the object is still needed because its
    // destructor takes the hook away again.
    set_spawn_hook(
        [](const std::filesystem::path&, std::span<const std::string>) { return ENOMEM; });
    auto output = run_helper_output("yt-dlp", {}, quick);
    ASSERT_FALSE(output.has_value());
    EXPECT_FALSE(output.error().blocked());
    EXPECT_EQ(output.error().process.error, ENOMEM);
  }
}

TEST_F(ToolRunTest, AHelperThatNeverEndsIsStoppedWithItsTree) {
  fake.print("partial\n").spawn_grandchild().stall();
  // Long enough for the fake to start and note its grandchild on a loaded machine.
  ToolTimings short_limit = quick;
  short_limit.run_limit = 3s;
  auto output = run_helper_output("yt-dlp", {}, short_limit);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().process.fault, ProcessFault::timed_out);
  auto run = fake.wait_for_run();
  auto grandchild = fake.wait_for_grandchild();
  ASSERT_TRUE(run && grandchild);
  // A killed process can take a moment to disappear, so its end is polled for rather than checked
  // once.
  EXPECT_TRUE(test::wait_until([&] { return test::process_gone(run->pid); }));
  EXPECT_TRUE(test::wait_until([&] { return test::process_gone(*grandchild); }));
}

TEST_F(ToolRunTest, AKilledControlEndsTheRunAndItsTree) {
  fake.spawn_grandchild().stall();
  SidecarCommand command = make_sidecar_command("yt-dlp");
  command.command.out = OutputSink::capture();
  JobControl control;
  std::atomic<bool> ended = false;
  ControlledRun run;
  // run_under_control blocks until the run ends, so it needs its own thread while this one kills
  // the job. The 60 s deadline is far off, which leaves cancellation as the expected end.
  std::thread runner([&] {
    run = run_under_control(command, control, steady_clock::now() + 60s, quick);
    ended = true;
  });
  auto grandchild = fake.wait_for_grandchild();
  ASSERT_TRUE(grandchild.has_value());
  // The control must hold the child before the kill, or this would test a control killed before
  // its start, which is the case further down.
  ASSERT_TRUE(test::wait_until([&] { return control.child().has_value(); }));
  control.kill_job();
  // run is a plain object written by the other thread, so it may be read only after the join.
  runner.join();
  EXPECT_EQ(run.end, ControlledRun::End::cancelled);
  EXPECT_FALSE(control.child().has_value());
  EXPECT_TRUE(test::wait_until([&] { return test::process_gone(*grandchild); }));

  // A control killed before the start starts nothing.
  const std::size_t runs_before = fake.runs().size();
  // The control from above is used again: a kill is remembered, and a later run under the same
  // control ends as cancelled.
  EXPECT_EQ(run_under_control(command, control, steady_clock::now() + 60s, quick).end,
            ControlledRun::End::cancelled);
  EXPECT_EQ(fake.runs().size(), runs_before);
}

}  // namespace
}  // namespace velmora
