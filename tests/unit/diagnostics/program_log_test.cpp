#include "diagnostics/program_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "diagnostics/log_format.h"
#include "platform/folders.h"
#include "support/log_capture.h"
#include "test_support.h"

namespace velmora {
namespace {

constexpr std::int64_t may_1st = 1714555800123;  // 2024-05-01T09:30:00.123Z

class ProgramLogTest : public ::testing::Test {
 protected:
  ProgramLogTest() { log.set_folder(folder.path()); }

  std::string current() const { return test::read_file(folder / log_file_name); }

  test::TempFolder folder;
  ManualClock clock{may_1st};
  ProgramLog log{clock};
};

TEST(LogTime, FormatsUtcInWholeSeconds) {
  struct Case {
    std::int64_t unix_ms;
    std::string_view text;
  };
  const Case cases[] = {
      {may_1st, "2024-05-01T09:30:00Z"},
      {1709251199999, "2024-02-29T23:59:59Z"},
      {951782400000, "2000-02-29T00:00:00Z"},
      {999, "1970-01-01T00:00:00Z"},
      {-1, "1970-01-01T00:00:00Z"},
      {-86'400'000'000, "1970-01-01T00:00:00Z"},
      {253402300799999, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format_log_time(c.unix_ms), c.text) << c.unix_ms;
}

TEST_F(ProgramLogTest, WritesOneScrubbedLinePerEntry) {
  log.write("info", "started");
  clock.advance(std::chrono::seconds(61));
  log.write("error", "one\r\ntwo\nthree\rfour https://h.test/a?secret=1");
  log.write("info", "bad \xff byte");
  EXPECT_EQ(current(),
            "2024-05-01T09:30:00Z [info] started\n"
            "2024-05-01T09:31:01Z [error] one  two three four https://h.test/a\n"
            "2024-05-01T09:31:01Z [info] bad \xEF\xBF\xBD byte\n");

  struct stat info {};
  ASSERT_EQ(::stat((folder / log_file_name).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProgramLogTest, StartLineNamesVersionAndSystem) {
  log.write_start_line("Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
  EXPECT_EQ(current(),
            "2024-05-01T09:30:00Z [info] Velmora 1.1.1 started on Debian GNU/Linux 12 (bookworm), "
            "Linux 6.1.0\n");
}

TEST_F(ProgramLogTest, LowerLayersWriteThroughTheSink) {
  {
    const test::LogCapture into_log(log.sink());
    log_info("from below");
    log_error("failed below");
  }
  EXPECT_EQ(current(),
            "2024-05-01T09:30:00Z [info] from below\n"
            "2024-05-01T09:30:00Z [error] failed below\n");
}

TEST(ProgramLog, WritesNothingUntilItsFolderIsSetAndKeepsTheFirstFolder) {
  test::TempFolder first;
  test::TempFolder second;
  ManualClock clock(may_1st);
  ProgramLog log(clock);
  log.write("info", "lost");
  log.write("crash", "lost too", true);
  EXPECT_EQ(log.folder(), nullptr);

  EXPECT_TRUE(log.set_folder(first.path()));
  EXPECT_FALSE(log.set_folder(second.path()));
  log.write("info", "kept");
  EXPECT_EQ(*log.folder(), first.path());
  EXPECT_EQ(test::read_lines(first / log_file_name),
            std::vector<std::string>{"2024-05-01T09:30:00Z [info] kept"});
  EXPECT_TRUE(std::filesystem::is_empty(second.path()));
}

TEST_F(ProgramLogTest, RotatesOnlyAboveOneMebibyte) {
  const std::string line = "2024-05-01T09:30:00Z [info] next\n";
  // Exactly 1 MiB stays and takes the next line.
  const std::string full(log_rotate_above, 'a');
  test::write_file(folder / log_file_name, full);
  test::write_file(folder / old_log_file_name, "older");
  log.write("info", "next");
  EXPECT_EQ(current(), full + line);
  EXPECT_EQ(test::read_file(folder / old_log_file_name), "older");

  // One byte more and the file replaces the older generation; the line starts a new file.
  const std::string over(log_rotate_above + 1, 'b');
  test::write_file(folder / log_file_name, over);
  log.write("info", "next");
  EXPECT_EQ(current(), line);
  EXPECT_EQ(test::read_file(folder / old_log_file_name), over);
}

TEST_F(ProgramLogTest, FollowsAFileMovedAwayAndStillWritesWhenTheProcessHasNoDescriptorLeft) {
  auto line = [](std::string_view text) {
    return "2024-05-01T09:30:00Z [info] " + std::string(text) + "\n";
  };
  log.write("info", "first");
  std::filesystem::rename(folder / log_file_name, folder / "moved.log");
  log.write("info", "second");
  EXPECT_EQ(test::read_file(folder / "moved.log"), line("first"));
  EXPECT_EQ(current(), line("second"));

  // Every descriptor taken, as under a flood of connections.
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int highest = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  rlimit low = saved;
  low.rlim_cur = static_cast<rlim_t>(highest) + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fillers;
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0))
    fillers.push_back(fd);
  log.write("info", "third");
  log.append_line_unlocked(line("fourth"));
  for (int fd : fillers)
    ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(current(), line("second") + line("third") + line("fourth"));
}

TEST_F(ProgramLogTest, LinesOfManyThreadsNeverInterleave) {
  constexpr int threads = 8;
  constexpr int lines_per_thread = 200;
  auto text_of = [](int writer, int index) {
    return "writer " + std::to_string(writer) + " line " + std::to_string(index) + " " +
           std::string(static_cast<std::size_t>(index) * 2, 'x');
  };
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < lines_per_thread; ++i)
        log.write("info", text_of(t, i));
    });
  }
  for (std::thread& w : writers)
    w.join();

  // Every line arrives whole, and each writer's lines in its own order.
  std::vector<int> next(threads, 0);
  const std::vector<std::string> lines = test::read_lines(folder / log_file_name);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * lines_per_thread));
  const std::string prefix = "2024-05-01T09:30:00Z [info] writer ";
  for (const std::string& line : lines) {
    ASSERT_TRUE(line.starts_with(prefix)) << line;
    const int writer = line[prefix.size()] - '0';
    ASSERT_TRUE(writer >= 0 && writer < threads) << line;
    EXPECT_EQ(line, "2024-05-01T09:30:00Z [info] " + text_of(writer, next[writer]++));
  }
}

// The log's folder cell and the program's data folder are two things: set-up reads the one
// and fills the other, so both must link into one program and keep their own values.
TEST(LogFolderCell, IsSetOnceAndStaysApartFromTheDataFolder) {
  test::TempFolder folder;
  const int status = test::run_in_child([&] {
    test::ScopedEnv data_home("XDG_DATA_HOME", (folder / "data").string());
    const bool first = set_log_folder(folder / "log");
    const bool second = set_log_folder(folder / "other");
    const bool apart =
        data_folder() == folder / "data" / "com.orbelin.velmora" && log_folder() == folder / "log";
    ::_exit(first && !second && apart ? 0 : 1);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace velmora
