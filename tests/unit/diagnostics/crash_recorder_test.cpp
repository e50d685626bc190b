#include "diagnostics/crash_recorder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "core/guarded_task.h"
#include "core/unicode.h"
#include "test_support.h"

namespace velmora {
namespace {

constexpr std::int64_t at = 1714555800123;  // 2024-05-01T09:30:00.123Z
constexpr std::string_view line_prefix = "2024-05-01T09:30:00Z [crash] ";

class CrashRecorderTest : public ::testing::Test {
 protected:
  CrashRecorderTest() { log.set_folder(folder.path()); }

  Crash recorded() const {
    std::optional<Crash> crash = recorder.read();
    EXPECT_TRUE(crash.has_value());
    return crash.value_or(Crash{});
  }
  std::string last_log_line() const {
    const std::vector<std::string> lines = test::read_lines(folder / log_file_name);
    return lines.empty() ? std::string() : lines.back();
  }
  void crash_in_task(std::string_view message) {
    EXPECT_FALSE(run_guarded([&] { throw std::runtime_error(std::string(message)); }, recorder));
  }

  test::TempFolder folder;
  ManualClock clock{at};
  ProgramLog log{clock};
  CrashRecorder recorder{log, clock};
};

TEST_F(CrashRecorderTest, ExceptionEscapingATaskIsRecordedAndTheCallerGoesOn) {
  struct Case {
    std::function<void()> task;
    std::string message;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error(fmt::format("part {} of {} missing", 3, 16)); },
       "part 3 of 16 missing"},
      {[] { throw "literal text"; }, "literal text"},
      {[] { throw std::string("owned text"); }, "owned text"},
      {[] { throw 42; }, "panic"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(run_guarded(c.task, recorder));
    const std::string head = "panic in thread 'main': " + c.message;
    const Crash crash = recorded();
    EXPECT_EQ(crash.at, static_cast<std::uint64_t>(at));
    EXPECT_EQ(crash.version, "1.1.1");
    ASSERT_TRUE(crash.error.starts_with(head + "\n\n")) << crash.error;
    EXPECT_GT(crash.error.size(), head.size() + 2) << "no stack trace";
    EXPECT_EQ(last_log_line(), std::string(line_prefix) + head);
  }
  EXPECT_TRUE(run_guarded([] {}, recorder));
}

TEST_F(CrashRecorderTest, NamesTheCrashingThread) {
  std::thread named([&] {
    pthread_setname_np(pthread_self(), "segment-3");
    crash_in_task("lost connection");
  });
  named.join();
  EXPECT_EQ(last_log_line(),
            std::string(line_prefix) + "panic in thread 'segment-3': lost connection");

  std::thread unnamed([&] { crash_in_task("again"); });
  unnamed.join();
  EXPECT_EQ(last_log_line(), std::string(line_prefix) + "panic in thread 'unnamed': again");
  EXPECT_TRUE(recorded().error.starts_with("panic in thread 'unnamed': again\n\n"));
}

TEST_F(CrashRecorderTest, TheProgramsTaskRuntimeRecordsAFailingTaskAndGoesOn) {
  auto runtime = make_guarded_runtime(1, recorder);
  runtime->spawn_blocking([] {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread");
  });
  ASSERT_TRUE(runtime->wait_blocking_idle(std::chrono::seconds(10)));
  EXPECT_TRUE(recorded().error.starts_with("panic in thread 'unnamed': thread: "));

  std::promise<void> posted;
  runtime->post([] { throw std::runtime_error("posted"); });
  runtime->post([&] { posted.set_value(); });
  ASSERT_EQ(posted.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(last_log_line(), std::string(line_prefix) + "panic in thread 'unnamed': posted");
}

TEST_F(CrashRecorderTest, CutsTheTextAtEightThousandCharacters) {
  std::string message;
  for (int i = 0; i < 9000; ++i)
    message += "\xC3\xA9";  // é, two bytes each
  crash_in_task(message);
  const std::string error = recorded().error;
  EXPECT_TRUE(unicode::is_valid_utf8(error));
  EXPECT_EQ(unicode::count_chars(error), crash_text_max_chars);
  EXPECT_TRUE(error.starts_with("panic in thread 'main': \xC3\xA9"));
}

TEST_F(CrashRecorderTest, ScrubsTheRecordButKeepsItsLineBreaks) {
  test::ScopedEnv profile("USERPROFILE", R"(C:\Users\Ann)");
  crash_in_task(R"(failed C:\Users\Ann\a.txt from https://u:pw@h.test/f?k=v)"
                "\nsecond line");
  EXPECT_TRUE(
      recorded().error.starts_with(R"(panic in thread 'main': failed ~\a.txt from https://h.test/f)"
                                   "\nsecond line\n\n"));
  EXPECT_EQ(last_log_line(),
            std::string(line_prefix) +
                R"(panic in thread 'main': failed ~\a.txt from https://h.test/f second line)");
}

// A clock whose first reading waits until the test opens the gate; the log's writer reads it while
// it holds the log's lock, so the lock stays held meanwhile.
class GateClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override {
    if (first_.exchange(false)) {
      entered_.count_down();
      gate_.wait();
    }
    return at;
  }
  std::chrono::steady_clock::time_point now_monotonic() const override { return {}; }
  LocalTime local_time() const override { return {}; }

  void wait_until_entered() const { entered_.wait(); }
  void open() const { gate_.count_down(); }

 private:
  mutable std::atomic<bool> first_{true};
  mutable std::latch entered_{1};
  mutable std::latch gate_{1};
};

TEST(CrashRecorderLock, CrashWhileAnotherThreadHoldsTheLogLock) {
  test::TempFolder folder;
  GateClock log_clock;
  ProgramLog log(log_clock);
  log.set_folder(folder.path());
  ManualClock crash_clock(at);
  CrashRecorder recorder(log, crash_clock);

  std::thread writer([&] { log.write("info", "slow line"); });
  log_clock.wait_until_entered();
  auto crash = std::async(std::launch::async,
                          [&] { run_guarded([] { throw std::runtime_error("boom"); }, recorder); });
  const bool crash_waited = crash.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
  log_clock.open();
  writer.join();
  crash.wait();
  EXPECT_FALSE(crash_waited) << "the crash path waited for the log lock";

  log.write("info", "after");
  EXPECT_EQ(test::read_lines(folder / log_file_name),
            (std::vector<std::string>{std::string(line_prefix) + "panic in thread 'unnamed': boom",
                                      "2024-05-01T09:30:00Z [info] slow line",
                                      "2024-05-01T09:30:00Z [info] after"}));
  const std::optional<Crash> record = recorder.read();
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->error.starts_with("panic in thread 'unnamed': boom\n\n"));
}

}  // namespace
}  // namespace velmora
