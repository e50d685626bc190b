/*
 * Checks how a report's log and crash texts are put together and shortened to their limits. The
 * first test feeds joined log text straight to the cut, the second goes through real files in a
 * temporary folder, and the third formats crashes. Sizes sit just past the limits, where a cut
 * could split a character or a line.
 */
#include "diagnostics/report_contents.h"

#include <gtest/gtest.h>

#include "core/unicode.h"
#include "diagnostics/program_log.h"
#include "diagnostics/report.h"
#include "test_support.h"

namespace velmora {
namespace {

TEST(ReportContents, LogTailIsCutAtACharacterThenAtALineStart) {
  struct Case {
    const char* name;
    std::string joined;
    std::string tail;
  };
  const std::string a_full(report_log_max_bytes, 'a');
  // The cases put the limit at 40,960 bytes: "a", 99 "b", a line feed and 40,860 "c" make 40,961,
  // so the first byte goes, then the rest of that broken line up to its line feed. With no line
  // feed in the kept part, the text stays as cut instead of ending up empty.
  const Case cases[] = {
      {"exactly the limit", a_full, a_full},
      {"one byte over, line feed later",
       "a" + std::string(99, 'b') + "\n" + std::string(40860, 'c'), std::string(40860, 'c')},
      {"one byte over, no line feed", "z" + a_full, a_full},
      {"cut inside a character", "\xC3\xA9" + std::string(40959, 'a'), std::string(40959, 'a')},
      {"line feed only in the part that goes", "\n" + a_full, a_full},
      {"line feed as the first kept byte", "a\n" + std::string(40959, 'a'),
       std::string(40959, 'a')},
      {"line feed just after the cut", "ab\n" + std::string(40958, 'a'), std::string(40958, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_log_tail(c.joined), c.tail);
  }
}

TEST(ReportContents, LogTailJoinsTheOldFileAndTheCurrentOne) {
  test::TempFolder folder;
  EXPECT_EQ(read_log_tail(nullptr), "");
  EXPECT_EQ(read_log_tail(&folder.path()), "");

  test::write_file(folder / old_log_file_name, "old 1\nold 2\n");
  test::write_file(folder / log_file_name, "new 1\n");
  EXPECT_EQ(read_log_tail(&folder.path()), "old 1\nold 2\nnew 1\n");

  // A file that is not UTF-8 adds nothing; the other one still counts.
  test::write_file(folder / old_log_file_name, "old \xFF\n");
  EXPECT_EQ(read_log_tail(&folder.path()), "new 1\n");

  // Long logs keep their last whole lines, across both files.
  std::string old_lines;
  std::string new_lines;
  for (int i = 0; i < 1000; ++i) {
    old_lines += "old line " + std::to_string(i) + " ..............................\n";
    new_lines += "new line " + std::to_string(i) + "\n";
  }
  test::write_file(folder / old_log_file_name, old_lines);
  test::write_file(folder / log_file_name, new_lines);
  // The new log is 12,890 bytes by itself, so a tail close to the limit has to begin in the old
  // file.
  const std::string tail = read_log_tail(&folder.path());
  EXPECT_LE(tail.size(), report_log_max_bytes);
  EXPECT_TRUE(tail.starts_with("old line ")) << tail.substr(0, 40);
  EXPECT_TRUE((old_lines + new_lines).ends_with(tail));
  // This is the byte just before the tail; a line feed there proves that the tail begins with a
  // whole line.
  EXPECT_EQ((old_lines + new_lines)[old_lines.size() + new_lines.size() - tail.size() - 1], '\n');
}

TEST(ReportContents, CrashTextNamesVersionAndTimeAndIsCutByCharacters) {
  const Crash crash{1714555800123, "1.1.1", "panic in thread 'main': boom\n\ntrace"};
  EXPECT_EQ(crash_report_text(crash),
            "Velmora 1.1.1 crashed at 2024-05-01T09:30:00Z\npanic in thread 'main': boom\n\ntrace");

  std::string long_error;
  for (int i = 0; i < 9000; ++i)
    long_error += "ж";
  // The heading counts towards the limit too: the text as a whole, not the error by itself, comes
  // to the maximum.
  const std::string text = crash_report_text(Crash{0, "1.1.1", long_error});
  EXPECT_EQ(unicode::count_chars(text), report_error_max_chars);
  EXPECT_TRUE(text.starts_with("Velmora 1.1.1 crashed at 1970-01-01T00:00:00Z\nжж"));
  EXPECT_TRUE(unicode::is_valid_utf8(text));
}

}  // namespace
}  // namespace velmora
