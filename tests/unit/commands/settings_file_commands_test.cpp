/*
 * Tests export_settings and import_settings directly, without the command layer. A scripted dialog
 * supplies the path, the file is read or written on the real disk, and an import that succeeds
 * changes the live settings, the stored settings and, on a change, the autostart switch. The
 * replies have three forms: a value, none for a closed dialog, and an error with a message. For
 * the last two the tests also check that nothing was changed.
 */
#include "commands/settings_file_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "manager/settings_apply.h"
#include "platform/scripted_file_dialogs.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

// A reply of a closed dialog: no error and no value.
template <class T>
bool closed(const std::expected<std::optional<T>, CommandError>& reply) {
  return reply.has_value() && !reply->has_value();
}

std::unexpected<CommandError> refused(std::string_view message) {
  return std::unexpected(CommandError{CommandErrorCode::error, std::string(message)});
}

class SettingsFileCommandsTest : public test::ManagerFixture {
 protected:
  // Binary mode keeps the bytes as given, which the byte-order mark and invalid UTF-8 cases depend
  // on. An existing file of that name is replaced.
  std::filesystem::path put(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = folder / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }
  static std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
  }
  // Reads the saved copy, which is separate from the live settings, so the tests can check both.
  std::optional<std::string> stored_settings() {
    return manager->read_stored_setting(settings_key);
  }
  // The answer must be queued before the import asks for it. The callback only records the value,
  // so switched is the history of all autostart changes in a test.
  auto import_file(const std::filesystem::path& file) {
    dialogs.answer_next(file);
    return import_settings(manager, dialogs, [this](bool on) { switched.push_back(on); });
  }

  std::shared_ptr<Manager> manager = make_manager();
  ScriptedFileDialogs dialogs;
  std::vector<bool> switched;
};

TEST_F(SettingsFileCommandsTest, ExportWritesTheLiveSettingsWhereTheUserChose) {
  Settings live = manager->snapshot_settings();
  live.user_agent = "Agent/2";
  // The record is taken back as applied, since applying may correct values and the export writes
  // the corrected ones.
  live = apply_settings(manager, live);
  const std::filesystem::path file = folder / "my settings.json";
  dialogs.answer_next(file);

  // value_or turns an error into none, so a failed export shows up as a failed comparison.
  EXPECT_EQ(export_settings(*manager, dialogs).value_or(std::nullopt), file.string());
  EXPECT_EQ(contents(file), write_settings_pretty(live));
  const FileDialogRequest request{
      {FileTypeFilter{"Velmora settings", {"json"}}}, "Velmora settings.json", std::nullopt};
  const std::vector<ShownFileDialog> shown{{FileDialogKind::save, request}};
  EXPECT_EQ(dialogs.shown(), shown);
}

TEST_F(SettingsFileCommandsTest, ExportThatCannotWriteRepliesTheSystemsMessage) {
  // The folder "gone" doesn't exist and the export doesn't create it, so the system's own message
  // comes through.
  dialogs.answer_next(folder / "gone" / "s.json");
  EXPECT_EQ(export_settings(*manager, dialogs), refused("No such file or directory"));
}

TEST_F(SettingsFileCommandsTest, ClosedDialogsRepliesNoneAndChangeNothing) {
  const Settings before = manager->snapshot_settings();
  const std::optional<std::string> stored = stored_settings();
  dialogs.answer_next(std::nullopt);
  EXPECT_TRUE(closed(export_settings(*manager, dialogs)));
  dialogs.answer_next("relative.json");  // not a local path the program can use
  EXPECT_TRUE(closed(export_settings(*manager, dialogs)));
  // An empty path from the dialog counts as closed too. The next import is called directly because
  // import_file takes a path and can't pass on none.
  EXPECT_TRUE(closed(import_file(std::filesystem::path())));
  dialogs.answer_next(std::nullopt);
  EXPECT_TRUE(
      closed(import_settings(manager, dialogs, [this](bool on) { switched.push_back(on); })));

  // Two exports and two imports each opened a dialog, so index 2 is the first import. It carries
  // the same filter as an export but suggests no file name.
  EXPECT_EQ(dialogs.shown().size(), 4u);
  EXPECT_EQ(dialogs.shown()[2].kind, FileDialogKind::open);
  EXPECT_EQ(dialogs.shown()[2].request,
            (FileDialogRequest{{FileTypeFilter{"Velmora settings", {"json"}}}, "", std::nullopt}));
  EXPECT_FALSE(std::filesystem::exists(folder / "relative.json"));
  EXPECT_EQ(manager->snapshot_settings(), before);
  EXPECT_EQ(stored_settings(), stored);
  EXPECT_TRUE(switched.empty());
}

TEST_F(SettingsFileCommandsTest, ImportAppliesTheFileAndSwitchesAutostartOnlyOnAChange) {
  // Values out of range are corrected, not refused: connections goes from 0 up to 1, maxConcurrent
  // from 50 down to 10. The theme "Dark" is not accepted with a capital and becomes "system".
  const auto file = put("in.json", R"({"connections":0,"maxConcurrent":50,"theme":"Dark",)"
                                   R"("startWithWindows":true,"language":"ar"})");
  auto imported = import_file(file);
  ASSERT_TRUE(imported.has_value());
  ASSERT_TRUE(imported->has_value());
  const Settings& applied = **imported;
  EXPECT_EQ(applied.connections, 1u);
  EXPECT_EQ(applied.max_concurrent, 10u);
  EXPECT_EQ(applied.theme, "system");
  EXPECT_EQ(applied.language, "ar");
  EXPECT_EQ(manager->snapshot_settings(), applied);
  // The stored copy is the corrected record, not the text of the file.
  EXPECT_EQ(stored_settings(), write_settings(applied));
  EXPECT_EQ(switched, std::vector<bool>{true});

  // The same value again leaves the autostart entry alone; a different one switches it off.
  ASSERT_TRUE(import_file(file).has_value());
  EXPECT_EQ(switched, std::vector<bool>{true});
  // This file doesn't mention startWithWindows, so it takes its default, false, and that is a
  // change from the true imported before.
  ASSERT_TRUE(import_file(put("off.json", R"({"connections":4,"maxConcurrent":2})")).has_value());
  EXPECT_EQ(switched, (std::vector<bool>{true, false}));
  EXPECT_EQ(manager->snapshot_settings().connections, 4u);
}

TEST_F(SettingsFileCommandsTest, RefusedFileLeavesEverythingAsItWas) {
  const Settings before = manager->snapshot_settings();
  const std::optional<std::string> stored = stored_settings();
  // Would import without trouble and switch autostart on, so the cases built from it are refused
  // for their one defect, and a partial import would show in switched.
  const std::string valid = R"({"connections":4,"maxConcurrent":2,"startWithWindows":true})";
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view message;
  };
  // The spaces alone reach the size limit, so the file is over it by the length of the valid text,
  // and trailing spaces are legal JSON. The UTF-8 case drops the closing brace, adds a userAgent
  // holding the lone byte C0, which never occurs in UTF-8, and closes the object again.
  const Case cases[] = {
      {"too big", valid + std::string(settings_file_max_bytes, ' '), settings_file_too_big},
      {"byte-order mark", "\xEF\xBB\xBF" + valid, not_a_settings_file},
      {"not UTF-8", valid.substr(0, valid.size() - 1) + ",\"userAgent\":\"\xC0\"}",
       settings_file_not_utf8},
      {"not settings", R"({"theme":"dark"})", not_a_settings_file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(import_file(put("refused.json", c.bytes)), refused(c.message));
  }
  // A file that can't be opened gives the system's message, not one of the messages about its
  // content.
  EXPECT_EQ(import_file(folder / "missing.json"), refused("No such file or directory"));
  EXPECT_EQ(manager->snapshot_settings(), before);
  EXPECT_EQ(stored_settings(), stored);
  EXPECT_TRUE(switched.empty());
}

TEST_F(SettingsFileCommandsTest, ExportedSettingsImportBackTheSame) {
  // Sets nested parts as well as plain ones, so a member lost in writing or reading shows up in
  // the final comparison.
  Settings custom = manager->snapshot_settings();
  custom.download_dir = folder.path().string();
  custom.categories.insert(custom.categories.begin(), make_category("books", "Books", "epub mobi"));
  custom.queues.push_back(
      Queue{"night", "Night", Schedule{60, 300, {1, 5}}, WhenDoneAction::sleep});
  custom.speed = Speed{512, SpeedProfile{60, 120, 50}, 100};
  custom.proxy = Proxy{ProxyMode::http, "proxy.local", 3128, "bob"};
  // Compare with the applied form, since the import applies the record again and must arrive at
  // the same one.
  custom = apply_settings(manager, custom);

  dialogs.answer_next(folder / "exported.json");
  ASSERT_TRUE(export_settings(*manager, dialogs).has_value());
  // Going back to the defaults makes the import do the work. The check after it makes sure that
  // the settings really differ before the import.
  apply_settings(manager, make_default_settings());
  ASSERT_NE(manager->snapshot_settings(), custom);

  EXPECT_EQ(import_file(folder / "exported.json").value_or(std::nullopt), custom);
  EXPECT_EQ(manager->snapshot_settings(), custom);
}

}  // namespace
}  // namespace velmora
