/*
 * Tests what the program tells the page about its browser extension and how it opens the pages and
 * folders for it. Everything is looked up below two folders of the test, one for the program's
 * resources and one standing in for the system's root, so browsers installed on the real machine
 * play no part. The browsers are small shell scripts that write down their arguments, which lets a
 * test see what was really started. Most tests go through the dispatcher; the store links and one
 * browser lookup are called directly.
 */
#include "commands/extension_commands.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "commands/dispatcher.h"
#include "commands/manager_state.h"
#include "unit/commands/fake_command_host.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {

// Failures show the reply as the page would get it.
static void PrintTo(const CommandReply& reply, std::ostream* out) {
  *out << (reply.ok ? "resolved " : "rejected ") << reply.json;
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A browser that writes its arguments to `<its path>.args` and ends.
void install_browser(const fs::path& program) {
  // The script writes to a .new file and then renames it. The .args file therefore appears
  // complete, and a reader that polls for it cannot see half of it. Each argument ends with a line
  // break.
  write_file(program,
             fmt::format("#!/bin/sh\nprintf '%s\\n' \"$@\" > '{0}.new'\nmv '{0}.new' '{0}.args'\n",
                         program.string()));
  fs::permissions(program, fs::perms::owner_all);
}

// What the browser at `program` was started with, once it has run (20 s at most).
std::string browser_arguments(const fs::path& program) {
  const fs::path args = program.string() + ".args";
  // The body is empty because the loop header does the waiting, in pauses of 5 ms.
  for (auto until = std::chrono::steady_clock::now() + 20s;
       !fs::exists(args) && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(5ms)) {
  }
  // If the browser never ran, the file is missing and the result is an empty string, so the
  // caller's comparison fails instead of the test hanging.
  std::ifstream in(args);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The commands through the dispatcher, with a Manager on a real store, the program's resources
// in res/ and a system of its own below root/.
class ExtensionCommandsTest : public test::ManagerFixture {
 protected:
  void SetUp() override {
    manager = make_manager();
    host.states().manage(manager);
    // The resources come first, then the root. Neither folder is created here; each test adds what
    // it needs.
    host.places = {folder / "res", folder / "root"};
  }

  CommandReply call(std::string name, std::string_view args = "{}") {
    test::ReplySlot slot;
    auto invocation = test::make_call(std::move(name), args, slot);
    EXPECT_TRUE(handle_invoke(host, invocation));
    // Checking the count before wait() is what proves the answer did not come later.
    EXPECT_EQ(slot.count(), 1u) << "answered before the dispatcher returned";
    return slot.wait();
  }

  std::string info() {
    CommandReply reply = call("extension_info");
    EXPECT_TRUE(reply.ok);
    return reply.json;
  }

  test::FakeCommandHost host;
  std::shared_ptr<Manager> manager;
  fs::path root = folder / "root";
  fs::path resources = folder / "res";
};

TEST_F(ExtensionCommandsTest, InfoWithNothingInstalledHasOnlyEmptyValues) {
  EXPECT_EQ(info(), R"({"folder":null,"connected":false,"browsers":[],)"
                    R"("stores":{"chrome":"","edge":"","firefox":""}})");
  // No resources at all and a root that does not exist must give the same reply as empty folders,
  // not an error.
  host.places = {std::nullopt, folder / "nowhere"};
  EXPECT_EQ(info(), R"({"folder":null,"connected":false,"browsers":[],)"
                    R"("stores":{"chrome":"","edge":"","firefox":""}})");
}

TEST_F(ExtensionCommandsTest, InfoTellsWhatIsThere) {
  // The resources reached through a link: the folder is told resolved.
  const fs::path real = folder / "installed";
  write_file(real / "extension" / "manifest.json", "{}");
  write_file(real / "store.json", R"({"edge": "https://addons.example/velmora"})");
  host.places.resources = folder / "link";
  // The link may be made after the path was set, because the resources are read only when info()
  // asks.
  fs::create_directory_symlink(real, folder / "link");
  install_browser(root / "usr/bin/microsoft-edge");
  install_browser(root / "opt/google/chrome/google-chrome");
  // This is what turns "connected" to true; having a browser and the extension's folder is not
  // enough.
  manager->mark_extension_seen([] {});
  // Edge is named before Chrome whichever was installed first, and stores missing from store.json
  // stay as empty strings.
  EXPECT_EQ(info(), fmt::format(R"({{"folder":"{}","connected":true,"browsers":["edge","chrome"],)"
                                R"("stores":{{"chrome":"","edge":"https://addons.example/velmora",)"
                                R"("firefox":""}}}})",
                                (real / "extension").string()));
}

TEST_F(ExtensionCommandsTest, BrowsersAreFoundWhereTheirPackagesInstallThem) {
  struct Case {
    std::vector<std::string> installed;
    std::string_view browsers;
  };
  // Several program names and places lead to the same browser, and Chromium counts as "chrome".
  // The last case holds programs that are not looked for, so the list stays empty.
  const Case cases[] = {
      {{"usr/bin/microsoft-edge-stable"}, R"(["edge"])"},
      {{"opt/microsoft/msedge/microsoft-edge"}, R"(["edge"])"},
      {{"usr/bin/google-chrome-stable"}, R"(["chrome"])"},
      {{"usr/bin/chromium"}, R"(["chrome"])"},
      {{"usr/bin/chromium-browser", "usr/bin/microsoft-edge"}, R"(["edge","chrome"])"},
      {{"snap/bin/chromium"}, R"(["chrome"])"},
      {{"usr/bin/firefox", "usr/bin/msedge"}, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browsers);
    // Browsers of the case before would still be found, so the whole root is cleared first.
    fs::remove_all(root);
    for (const std::string& program : c.installed)
      install_browser(root / program);
    const std::string reply = info();
    EXPECT_NE(reply.find(fmt::format(R"("browsers":{})", c.browsers)), std::string::npos) << reply;
  }
  fs::remove_all(root);
  fs::create_directories(root / "usr/bin/chromium");
  EXPECT_EQ(find_browser_exe("chrome", root), std::nullopt) << "a folder is no program";
}

TEST_F(ExtensionCommandsTest, StoreLinksKeepOnlyHttpsAndAnyFaultEmptiesAllThree) {
  struct Case {
    std::string_view text;
    StoreLinks links;
  };
  const Case cases[] = {
      {R"({"edge": "https://e.example/x"})", {"", "https://e.example/x", ""}},
      {R"( {"firefox": "https://f.example", "chrome": "http://c.example", "other": null} )",
       {"", "", "https://f.example"}},
      {R"(["https://c.example", "https://e.example"])",
       {"https://c.example", "https://e.example", ""}},
      {R"(["HTTPS://c.example", "ftp://e.example", "https://f.example"])",
       {"", "", "https://f.example"}},
      {"[]", {}},
      {R"({"edge": null, "chrome": "https://c.example"})", {}},
      {R"({"edge": "https://e.example", "edge": "https://e.example"})", {}},
      {R"(["https://c.example", "https://e.example", "https://f.example", "https://x.example"])",
       {}},
      {R"(["https://c.example", 1])", {}},
      {R"({"edge": "https://e.example"} x)", {}},
      {"\xEF\xBB\xBF{\"edge\": \"https://e.example\"}", {}},
      {R"("https://c.example")", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_store_links(c.text), c.links);
  }
}

TEST_F(ExtensionCommandsTest, TheExtensionsPageOpensInTheBrowserAsked) {
  install_browser(root / "usr/bin/microsoft-edge-stable");
  install_browser(root / "usr/bin/chromium");
  EXPECT_EQ(call("open_extensions_page", R"({"browser": "edge"})"), (CommandReply{true, "null"}));
  // The line break comes from the script, not from the command. The helper waits, since the reply
  // can arrive before the browser has run.
  EXPECT_EQ(browser_arguments(root / "usr/bin/microsoft-edge-stable"), "edge://extensions/\n");
  EXPECT_EQ(call("open_extensions_page", R"({"browser": "chrome", "x": 1})"),
            (CommandReply{true, "null"}));
  EXPECT_EQ(browser_arguments(root / "usr/bin/chromium"), "chrome://extensions/\n");
}

TEST_F(ExtensionCommandsTest, TheExtensionsPageOfABrowserThatIsNotThereOrWillNotStart) {
  install_browser(root / "usr/bin/microsoft-edge");
  const CommandReply not_installed{false,
                                   R"({"code":"error","message":"That browser isn't installed."})"};
  // Names must match exactly: "Edge" is refused although Edge is installed, and Firefox has no
  // page to open here.
  for (std::string_view browser : {"chrome", "firefox", "Edge", ""}) {
    SCOPED_TRACE(browser);
    EXPECT_EQ(call("open_extensions_page", fmt::format(R"({{"browser": "{}"}})", browser)),
              not_installed);
  }
  // Without the right to execute, the file still counts as an installed browser, so the failure
  // comes from starting it and carries the system's reason.
  fs::permissions(root / "usr/bin/microsoft-edge", fs::perms::owner_read);
  EXPECT_EQ(
      call("open_extensions_page", R"({"browser": "edge"})"),
      (CommandReply{
          false, R"({"code":"error","message":"Couldn't open the browser: Permission denied"})"}));
  // A null is refused while the arguments are read, so the reply is plain text and not an error
  // with a code.
  EXPECT_EQ(
      call("open_extensions_page", R"({"browser": null})"),
      (CommandReply{
          false,
          R"("invalid args `browser` for command `open_extensions_page`: invalid type: null, expected a string")"}));
}

TEST_F(ExtensionCommandsTest, TheExtensionFolderIsShownSelectedInTheFileManager) {
  const CommandReply missing{
      false, R"({"code":"error","message":"The extension isn't included in this build."})"};
  EXPECT_EQ(call("open_extension_folder"), missing);
  fs::create_directories(resources / "extension" / "manifest.json");  // a folder, not a file
  EXPECT_EQ(call("open_extension_folder"), missing);
  // Position 1 is right after the opening brace. The info must agree with the command: no manifest
  // file, no folder.
  EXPECT_EQ(info().find(R"("folder":null)"), 1u);

  fs::remove_all(resources / "extension");
  write_file(resources / "extension" / "manifest.json", "{}");
  EXPECT_EQ(call("open_extension_folder", "null"), (CommandReply{true, "null"}));
  // A single entry also shows that the refused calls above revealed nothing. The path is compared
  // in its resolved form, as the command hands it over.
  EXPECT_EQ(host.recording_revealer().shown,
            std::vector<fs::path>{fs::canonical(resources / "extension")});

  // The revealer's text becomes the message of the error, so the page can show why nothing opened.
  host.recording_revealer().failure = "No file manager answered.";
  EXPECT_EQ(call("open_extension_folder"),
            (CommandReply{false, R"({"code":"error","message":"No file manager answered."})"}));
}

}  // namespace
}  // namespace velmora
