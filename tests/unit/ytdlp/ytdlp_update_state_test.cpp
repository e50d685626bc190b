/*
 * Pins down how the update record, a last check time and an optional rolled-back version, is
 * parsed from text, printed as JSON and kept on disk. One test feeds texts straight to the parser;
 * the other writes through a folder and reads the file back. Text that isn't a valid record and a
 * folder that isn't there both give the default, 0 and no version.
 */
#include "ytdlp/ytdlp_update_state.h"

#include <gtest/gtest.h>

#include "support/fake_ytdlp.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(YtdlpUpdateStateTest, ReadsTheRecordOrItsArrayFormAndAnythingElseAsTheDefault) {
  const YtdlpUpdateState none{};
  const struct {
    const char* text;
    YtdlpUpdateState state;
  } cases[] = {
      {R"({"lastCheck":1700000000000,"rolledBack":"2025.10.22"})", {1700000000000, "2025.10.22"}},
      {" {\"rolledBack\":null,\"other\":[1,2],\"lastCheck\":5} \n", {5, std::nullopt}},
      {R"({})", none},
      {R"([7,"2025.1.1"])", {7, "2025.1.1"}},
      {R"([7])", {7, std::nullopt}},
      {"", none},
      {"null", none},
      {R"({"lastCheck":-1})", none},
      {R"({"lastCheck":1.5})", none},
      {R"({"lastCheck":"5"})", none},
      {R"({"lastCheck":null})", none},
      {R"({"rolledBack":3})", none},
      {R"({"lastCheck":1,"lastCheck":2})", none},
      {R"({"x":1,"x":2})", none},
      {R"({"lastCheck":1} x)", none},
      {R"({"lastCheck":18446744073709551616})", none},
  };
  // A repeated key spoils the whole record, even the unknown x; so does 18446744073709551616, one
  // more than 64 bits hold.
  for (const auto& c : cases) {
    EXPECT_EQ(read_update_state_text(c.text), c.state) << c.text;
  }
}

TEST(YtdlpUpdateStateTest, WritesCompactWithBothKeysAndReadsItBack) {
  EXPECT_EQ(update_state_text({}), R"({"lastCheck":0,"rolledBack":null})");
  test::TempFolder folder;
  const auto updates = folder / "a" / "yt-dlp-updates";
  EXPECT_EQ(read_update_state(updates), YtdlpUpdateState{}) << "no folder, no file";
  // Neither a nor yt-dlp-updates exists yet, so the write has to create both.
  write_update_state(updates, {42, "2025.10.22"});
  EXPECT_EQ(test::read_whole_file(updates / "update.json"),
            R"({"lastCheck":42,"rolledBack":"2025.10.22"})");
  EXPECT_EQ(read_update_state(updates), (YtdlpUpdateState{42, "2025.10.22"}));
  EXPECT_FALSE(std::filesystem::exists(updates / "update.json.tmp"));
}

}  // namespace
}  // namespace velmora
