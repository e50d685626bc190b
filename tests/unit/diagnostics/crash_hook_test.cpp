#include "diagnostics/crash_hook.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "test_support.h"

namespace velmora {
namespace {

// Sanitizers put handlers of their own before ours and end the process their own way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

bool died_of(int status, int signal_number) {
  return WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
}

std::uint64_t real_now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

Crash record_in(const test::TempFolder& folder) {
  auto crash = read_crash_json(test::read_file(folder / crash_file_name));
  EXPECT_TRUE(crash.has_value()) << test::read_file(folder / crash_file_name);
  return crash.value_or(Crash{});
}

// The one crash line of the log, without its time stamp.
std::string crash_line_in(const test::TempFolder& folder) {
  const std::vector<std::string> lines = test::read_lines(folder / log_file_name);
  EXPECT_EQ(lines.size(), 1u);
  if (lines.empty() || lines[0].size() < 21) return {};
  return lines[0].substr(21);
}

TEST(CrashHook, UncaughtExceptionInAThreadIsRecordedBeforeTheProcessEnds) {
  test::TempFolder folder;
  const std::uint64_t before = real_now_ms();
  const int status = test::run_in_child([&] {
    set_log_folder(folder.path());
    install_crash_hook();
    std::thread worker([] {
      pthread_setname_np(pthread_self(), "job-7");
      throw std::runtime_error("disk full at https://h.test/x?k=v");
    });
    worker.join();
  });
  EXPECT_TRUE(died_of(status, SIGABRT)) << status;

  const Crash crash = record_in(folder);
  EXPECT_TRUE(crash.error.starts_with("panic in thread 'job-7': disk full at https://h.test/x\n\n"))
      << crash.error;
  EXPECT_GE(crash.at, before);
  EXPECT_LE(crash.at, real_now_ms());
  EXPECT_EQ(crash.version, "1.1.1");
  EXPECT_EQ(crash_line_in(folder),
            "[crash] panic in thread 'job-7': disk full at https://h.test/x");
}

TEST(CrashHook, CrashBeforeTheDataFolderIsSetStillEndsTheProcess) {
  const int status = test::run_in_child([] {
    install_crash_hook();
    std::terminate();
  });
  EXPECT_TRUE(died_of(status, SIGABRT)) << status;
}

TEST(CrashHook, FatalSignalsAreRecordedThenEndTheProcessWithTheirDefaultAction) {
  struct Case {
    int number;
    std::string_view name;
  };
  const Case cases[] = {
      {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
      {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    const int status = test::run_in_child([&] {
      set_log_folder(folder.path());
      install_crash_hook();
      ::raise(c.number);
    });
    if (!sanitized) {
      EXPECT_TRUE(died_of(status, c.number)) << status;
    }
    const std::string head = "panic in thread 'main': fatal signal " + std::string(c.name);
    const Crash crash = record_in(folder);
    EXPECT_TRUE(crash.error.starts_with(head + "\n\n")) << crash.error;
    EXPECT_GT(crash.error.size(), head.size() + 2) << "no stack trace";
    EXPECT_EQ(crash.version, "1.1.1");
    EXPECT_EQ(crash_line_in(folder), "[crash] " + head);
  }
}

TEST(CrashHook, RealFaultOnANamedThread) {
  if (sanitized) GTEST_SKIP() << "the sanitizer reports real faults itself";
  test::TempFolder folder;
  const int status = test::run_in_child([&] {
    set_log_folder(folder.path());
    install_crash_hook();
    std::thread prober([] {
      pthread_setname_np(pthread_self(), R"(probe"\)");
      volatile int* volatile nowhere = nullptr;
      *nowhere = 1;
    });
    prober.join();
  });
  EXPECT_TRUE(died_of(status, SIGSEGV)) << status;
  const std::string head = R"(panic in thread 'probe"\': fatal signal SIGSEGV)";
  const Crash crash = record_in(folder);
  EXPECT_TRUE(crash.error.starts_with(head + "\n\n")) << crash.error;
  // Written without the JSON writer, the record still has exactly the writer's form.
  EXPECT_EQ(test::read_file(folder / crash_file_name), write_crash_json(crash));
  EXPECT_EQ(crash_line_in(folder), "[crash] " + head);
}

// Faults the first time it is read, which the log does while it holds its lock.
class FaultingClock final : public Clock {
 public:
  std::int64_t now_unix_ms() const override {
    if (first_.exchange(false)) ::raise(SIGSEGV);
    return 0;
  }
  std::chrono::steady_clock::time_point now_monotonic() const override { return {}; }
  LocalTime local_time() const override { return {}; }

 private:
  mutable std::atomic<bool> first_{true};
};

TEST(CrashHook, CrashInsideTheLogWriterDoesNotWaitForItsOwnLock) {
  test::TempFolder folder;
  const int status = test::run_in_child([&] {
    FaultingClock clock;
    ProgramLog log(clock);
    log.set_folder(folder.path());
    CrashRecorder recorder(log, clock);
    install_crash_hook(recorder);
    log.write("info", "never written");
  });
  if (!sanitized) {
    EXPECT_TRUE(died_of(status, SIGSEGV)) << status;
  }
  EXPECT_TRUE(record_in(folder).error.starts_with("panic in thread 'main': fatal signal SIGSEGV"));
  EXPECT_EQ(crash_line_in(folder), "[crash] panic in thread 'main': fatal signal SIGSEGV");
}

}  // namespace
}  // namespace velmora
