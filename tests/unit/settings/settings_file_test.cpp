/*
 * Tests reading and writing the settings file on real files in a temporary folder. Content that is
 * too big, not UTF-8 or not a settings object is refused with a fixed sentence, while failures of
 * the operating system come through in its own words. Writing uses the pretty JSON form, which
 * must read back to an equal record.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/settings_json.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

// Holds just the two required keys, with values that differ from the defaults, so a reader that
// ignored them would be noticed.
constexpr std::string_view minimal = R"({"connections":5,"maxConcurrent":2})";

class SettingsFileTest : public ::testing::Test {
 protected:
  // The temporary stream closes at the end of its statement, so the bytes have been handed to the
  // file before the path is returned. The name is fixed: a second call in the same test replaces
  // the first file.
  std::filesystem::path put(const std::string& bytes) {
    const std::filesystem::path file = folder / "settings.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }
  std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
  }

  test::TempFolder folder;
};

// `text` followed by blanks up to `size` bytes.
std::string padded(std::string_view text, std::size_t size) {
  std::string out(text);
  // resize would cut the text if `size` were below its length, so callers must pass a larger one.
  out.resize(size, ' ');
  return out;
}

TEST_F(SettingsFileTest, RefusedFilesGetTheirSentence) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view error;
  };
  // Trailing blanks are valid after a JSON object, so the first text is refused for its size
  // alone. The 0xFF byte sits inside a string value of an otherwise complete object, which singles
  // out the UTF-8 check.
  const Case cases[] = {
      {"one byte above 1 MiB", padded(minimal, settings_file_max_bytes + 1), settings_file_too_big},
      {"byte-order mark", "\xEF\xBB\xBF" + std::string(minimal), not_a_settings_file},
      {"invalid UTF-8",
       R"({"connections":5,"maxConcurrent":2,"userAgent":")"
       "\xFF\"}",
       settings_file_not_utf8},
      {"empty object", "{}", not_a_settings_file},
      {"empty file", "", not_a_settings_file},
      {"not JSON", "connections = 5", not_a_settings_file},
      {"an array", "[5,2]", not_a_settings_file},
      {"wrong type", R"({"connections":"5","maxConcurrent":2})", not_a_settings_file},
      {"text after the object", std::string(minimal) + " x", not_a_settings_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_settings_file(put(c.bytes));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), c.error);
  }
}

TEST_F(SettingsFileTest, TwoRequiredKeysAreEnoughUpToExactly1MiB) {
  Settings expected = make_default_settings();
  expected.connections = 5;
  expected.max_concurrent = 2;
  EXPECT_EQ(read_settings_file(put(std::string(minimal))), expected);
  // The limit itself is still allowed; one more byte is refused in the table above.
  EXPECT_EQ(read_settings_file(put(padded(minimal, settings_file_max_bytes))), expected);
}

TEST_F(SettingsFileTest, UnreadableFilesGiveTheSystemsMessage) {
  EXPECT_EQ(read_settings_file(folder / "missing.json").error(), "No such file or directory");
  // On Linux a folder can be opened for reading and only the read itself fails, so errors after
  // opening have to be reported too.
  EXPECT_EQ(read_settings_file(folder.path()).error(), "Is a directory");
}

TEST_F(SettingsFileTest, WrittenFileIsThePrettyFormAndReadsBack) {
  Settings settings = make_default_settings();
  settings.connections = 16;
  settings.download_dir = "/home/u/Däten";
  settings.user_agent = "UA \"quoted\"";
  settings.queues.push_back(Queue{"night", "Night", Schedule{60, 300, {1, 5}}, {}});
  settings.speed.profile = SpeedProfile{60, 120, 50};

  // An older, longer file at the same place is replaced whole.
  const std::filesystem::path file = put(std::string(3 * settings_file_max_bytes, 'x'));
  // The old content is three times the size limit and not JSON, so a leftover tail would spoil
  // both the text comparison and the reading back.
  ASSERT_TRUE(write_settings_file(file, settings).has_value());
  const std::string text = contents(file);
  EXPECT_EQ(text, write_settings_pretty(settings));
  EXPECT_TRUE(text.starts_with("{\n  \"connections\": 16,\n"));
  EXPECT_TRUE(text.ends_with("\n}"));
  EXPECT_EQ(read_settings_file(file), settings);
}

TEST_F(SettingsFileTest, WriteFailureGivesTheSystemsMessage) {
  // The parent folder does not exist, and the writer reports that instead of creating it.
  auto written = write_settings_file(folder / "no such folder" / "s.json", Settings{});
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No such file or directory");
}

}  // namespace
}  // namespace velmora
