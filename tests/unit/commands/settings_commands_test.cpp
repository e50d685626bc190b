/*
 * Drives the settings commands by name and checks the reply, the manager's live settings and what
 * the host was asked to do. A save goes from the live record through set_settings, which replies
 * the record after correcting it, and the tests then look at the autostart switches and tray
 * rebuilds it caused. Passwords go to the host's secret store, and the folder, export and import
 * commands take their answers from scripted dialogs queued beforehand.
 */
#include "commands/settings_commands.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "manager/manager_parts.h"
#include "settings/settings_file.h"
#include "settings/settings_json.h"
#include "support/scoped_env.h"
#include "system/credentials.h"
#include "unit/commands/commands_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class SettingsCommandsTest : public test::CommandsFixture {
 protected:
  // set_settings with the live settings changed by `change`.
  CommandReply save(const std::function<void(Settings&)>& change) {
    // Starting from a snapshot keeps the other members as they are; a member left out of the
    // record would go back to its default.
    Settings settings = manager->snapshot_settings();
    change(settings);
    return call_now("set_settings", fmt::format(R"({{"settings": {}}})", write_settings(settings)));
  }
};

TEST_F(SettingsCommandsTest, SavingRepliesTheRecordAsAppliedAndActsOnlyOnWhatChanged) {
  const CommandReply reply = save([](Settings& s) {
    // 40 is above the upper limit of 16, so the reply has to show 16, and get_settings must then
    // give the same record.
    s.connections = 40;
    s.start_with_windows = true;
  });
  const Settings applied = read_reply<Settings>(reply);
  EXPECT_EQ(applied.connections, 16u) << "the record comes back as the program keeps it";
  EXPECT_EQ(call_now("get_settings"), resolved(write_settings(applied)));
  EXPECT_THAT(host.autostart_switches(), ElementsAre(true));
  EXPECT_EQ(host.tray_menu_rebuilds(), 0);

  save([](Settings& s) { s.theme = "dark"; });
  EXPECT_THAT(host.autostart_switches(), ElementsAre(true)) << "unchanged: the entry is left alone";
  EXPECT_EQ(host.tray_menu_rebuilds(), 0);

  // Both saves change the language, so the tray menu is rebuilt twice; the theme change before
  // them caused no rebuild.
  save([](Settings& s) { s.language = "ar"; });
  save([](Settings& s) { s.language = "system"; });
  EXPECT_EQ(host.tray_menu_rebuilds(), 2);
  save([](Settings& s) { s.start_with_windows = false; });
  EXPECT_THAT(host.autostart_switches(), ElementsAre(true, false));
}

TEST_F(SettingsCommandsTest, ARecordThatDoesNotReadChangesNothing) {
  const Settings before = manager->snapshot_settings();
  // connections is required, and the record is refused as a whole, so the maxConcurrent that was
  // given isn't applied either.
  EXPECT_EQ(call_now("set_settings", R"({"settings": {"maxConcurrent": 1}})"),
            rejected_text("invalid args `settings` for command `set_settings`: missing field "
                          "`connections`"));
  EXPECT_EQ(manager->snapshot_settings(), before);
  // Absent members take their defaults.
  ManagerParts::settings(*manager).lock()->clipboard = false;
  const Settings applied = read_reply<Settings>(
      call_now("set_settings", R"({"settings": {"connections": 4, "maxConcurrent": 1}})"));
  EXPECT_TRUE(applied.clipboard);
  EXPECT_EQ(applied.connections, 4u);
}

TEST_F(SettingsCommandsTest, TheProxyPasswordLivesInTheSecretStoreOnly) {
  // The user name must be saved first, because the stored credential pairs it with the password,
  // as the check for "ann" shows.
  save([](Settings& s) {
    s.proxy.mode = ProxyMode::http;
    s.proxy.host = "127.0.0.1";
    s.proxy.port = 3128;
    s.proxy.user = "ann";
  });
  EXPECT_EQ(call_now("has_proxy_password"), resolved("false"));
  EXPECT_EQ(call_now("set_proxy_password", R"({"password": "s3cret"})"), resolved("null"));
  EXPECT_EQ(read_credential(*host.secret_store(), "proxy"), (Credential{"ann", "s3cret"}));
  EXPECT_EQ(call_now("has_proxy_password"), resolved("true"));
  // The settings reply goes to the window, so the password must not appear anywhere in its text.
  EXPECT_EQ(call_now("get_settings").json.find("s3cret"), std::string::npos);

  // A store that refuses to write has to surface as an error, not as a silent null.
  host.secret_store()->refuse_writes(true);
  EXPECT_EQ(call_now("set_proxy_password", R"({"password": "other"})"),
            rejected_error("error", "Couldn't save the password in the system keyring."));
  host.secret_store()->refuse_writes(false);

  // An empty password counts as having none.
  EXPECT_EQ(call_now("set_proxy_password", R"({"password": ""})"), resolved("null"));
  EXPECT_EQ(call_now("has_proxy_password"), resolved("false"));
}

TEST_F(SettingsCommandsTest, DefaultsComeFromTheProgramAndTheUsersFolders) {
  const std::vector<std::string> extensions =
      read_reply<CatchRules>(call_now("catch_defaults")).extensions;
  // The count and both ends of the list are fixed here, so a change to the default extensions has
  // to be made in this test too.
  ASSERT_EQ(extensions.size(), 45u);
  EXPECT_EQ(extensions.front(), "zip");
  EXPECT_EQ(extensions.back(), "wma");

  test::ScopedEnv env;
  // USERPROFILE gives the home expected below. XDG_CONFIG_HOME points to a folder that doesn't
  // exist, so the real account's own folder settings can't change the answer.
  env.set("USERPROFILE", (folder / "home").string())
      .set("XDG_CONFIG_HOME", (folder / "cfg").string());
  // A home without Downloads, as a fresh account has, gives the home itself.
  std::filesystem::create_directories(folder / "home");
  EXPECT_EQ(call_now("default_download_dir"), resolved(reply_json((folder / "home").string())));
  // The same command now finds Downloads, so the folder is looked up on each call and not
  // remembered.
  std::filesystem::create_directories(folder / "home" / "Downloads");
  EXPECT_EQ(call_now("default_download_dir"),
            resolved(reply_json((folder / "home" / "Downloads").string())));
}

TEST_F(SettingsCommandsTest, TheFolderPickerStartsInAnExistingCurrentFolder) {
  ScriptedFileDialogs& dialogs = host.scripted_dialogs();
  // Answers are used up in order: the first call gets the chosen folder, the second a closed
  // dialog.
  dialogs.answer_next(folder / "chosen");
  dialogs.answer_next(std::nullopt);
  const std::string current = reply_json(folder.path().string());
  EXPECT_EQ(call("choose_folder", fmt::format(R"({{"current": {}}})", current)),
            resolved(reply_json((folder / "chosen").string())));
  EXPECT_EQ(call("choose_folder", R"({"current": "/no/such/folder"})"), resolved("null"));
  EXPECT_EQ(call("choose_folder", R"({"current": 5})"),
            rejected_text("invalid args `current` for command `choose_folder`: invalid type: "
                          "integer `5`, expected a string"));
  // Three calls but two dialogs: the number given as current is rejected before a dialog opens. A
  // folder that doesn't exist is no error; the dialog opens without a start folder.
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].kind, FileDialogKind::folder);
  EXPECT_EQ(dialogs.shown()[0].request.start_folder, folder.path());
  EXPECT_EQ(dialogs.shown()[1].request.start_folder, std::nullopt);
}

TEST_F(SettingsCommandsTest, ExportAndImportGoThroughTheDialogsWithoutTouchingTheTray) {
  ScriptedFileDialogs& dialogs = host.scripted_dialogs();
  const fs::path file = folder / "mine.json";
  dialogs.answer_next(file);
  EXPECT_EQ(call("export_settings"), resolved(reply_json(file.string())));

  Settings changed = manager->snapshot_settings();
  changed.language = "ar";
  changed.start_with_windows = true;
  // Written directly, not exported, so that the file differs from the live settings in language
  // and autostart.
  ASSERT_TRUE(write_settings_file(file, changed));
  dialogs.answer_next(file);
  const Settings imported = read_reply<Settings>(call("import_settings"));
  EXPECT_EQ(imported.language, "ar");
  EXPECT_THAT(host.autostart_switches(), ElementsAre(true));
  // The same language change through set_settings would rebuild the tray menu; an import leaves
  // that out, though it does switch autostart.
  EXPECT_EQ(host.tray_menu_rebuilds(), 0);

  dialogs.answer_next(std::nullopt);
  EXPECT_EQ(call("import_settings"), resolved("null"));
  // An empty object is valid JSON but lacks the required members.
  std::ofstream(file) << "{}";
  dialogs.answer_next(file);
  EXPECT_EQ(call("import_settings"), rejected_error("error", "That file isn't Velmora settings."));
}

}  // namespace
}  // namespace velmora
