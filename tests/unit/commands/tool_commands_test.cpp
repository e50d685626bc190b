/*
 * Runs the commands that report tool versions and that check, show and roll back the yt-dlp copy,
 * against shell scripts posing as tools and a local release feed. The fixture gives one host both
 * the manager, which carries the manual clock and the HTTP client, and the updater, which works on
 * the folder of installed copies. A command runs through the dispatcher and its reply is awaited
 * in a slot, after which the tests look at the JSON, the folder and the updater's saved state.
 */
#include "commands/tool_commands.h"

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "commands/manager_state.h"
#include "commands/ytdlp_updater_state.h"
#include "core/clock.h"
#include "media/sidecar_paths.h"
#include "support/http/loopback_server.h"
#include "support/scoped_env.h"
#include "unit/commands/fake_command_host.h"
#include "unit/manager/manager_fixture.h"
#include "unit/ytdlp/ytdlp_update_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A fixed start time, so the lastCheck values in the replies can be written out exactly.
constexpr std::int64_t now_ms = 1'760'000'000'000;

class ToolCommandsTest : public test::YtdlpUpdateFixture {
 protected:
  void SetUp() override {
    YtdlpUpdateFixture::SetUp();
    manager = test::make_plain_manager(data.path(), clock);
    // The feed is served locally over https, so the manager needs the fixture's client that
    // accepts its certificate.
    manager->replace_http_client(trusting_client());
    host.states().manage(manager);
    host.states().manage(updater);
  }

  // The reply of a task command, once it came.
  CommandReply call(std::string name) {
    // The slot lives on this stack frame, so the call must not return before the answer is in;
    // wait() sees to that.
    test::ReplySlot slot;
    auto command = test::make_call(std::move(name), "{}", slot);
    EXPECT_TRUE(handle_invoke(host, command));
    return slot.wait();
  }

  // A tool of the tools folder that prints `text`.
  void add_tool(const std::string& name, std::string_view text) {
    const fs::path program = fake.tools_dir() / (name + ".exe");
    // The text becomes the format string of the shell's printf: the "\\n" of the callers arrives
    // as a backslash and an n, and printf turns it into a line break. A percent sign or a single
    // quote in the text would break the script.
    test::write_whole_file(program, "#!/bin/sh\nprintf '" + std::string(text) + "'\n");
    // Written files are not executable by default, and the script could not be started without
    // this.
    fs::permissions(program, fs::perms::owner_all, fs::perm_options::add);
  }

  ManualClock clock{now_ms};
  std::shared_ptr<Manager> manager;
  test::FakeCommandHost host;
};

TEST(ToolVersionWordsTest, CutTheVersionWordOrKeepTheWholeLine) {
  EXPECT_EQ(commands::ffmpeg_version_word("ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000"),
            "5.1.6-0+deb12u1");
  // The words are separated by a no-break space and an em space here, so splitting at ASCII blanks
  // alone would not find the version.
  EXPECT_EQ(commands::ffmpeg_version_word("ffmpeg\u00a0version\u20037.1"), "7.1");
  // With no third word there is nothing to cut out, and the line comes back whole.
  EXPECT_EQ(commands::ffmpeg_version_word("ffmpeg version"), "ffmpeg version");
  EXPECT_EQ(commands::deno_version_word("deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)"),
            "2.1.4");
  EXPECT_EQ(commands::deno_version_word("deno"), "deno");
  EXPECT_EQ(commands::deno_version_word(""), "");
}

TEST_F(ToolCommandsTest, ToolVersionsAsksTheThreeToolsAndShowsAMissingOneAsNull) {
  test::ScopedEnv env;
  // Without ProgramFiles no Defender can be found there, whatever the machine running the test has
  // set; the reply then names ClamAV.
  env.set("ProgramFiles", std::nullopt);
  // The second line of output must not reach the reply: the version is taken from the first.
  add_tool("ffmpeg", "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024\\nbuilt with gcc\\n");
  add_tool("deno", "deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)\\nv8 13.0\\n");
  CommandReply reply = call("tool_versions");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(
      reply.json,
      R"({"ytDlp":"2025.01.01","ffmpeg":"5.1.6-0+deb12u1","deno":"2.1.4","virusScanner":"ClamAV"})");

  // A tool that is gone turns into null and leaves the other entries as they were.
  fs::remove(fake.tools_dir() / "ffmpeg.exe");
  EXPECT_EQ(call("tool_versions").json,
            R"({"ytDlp":"2025.01.01","ffmpeg":null,"deno":"2.1.4","virusScanner":"ClamAV"})");
}

TEST_F(ToolCommandsTest, ToolVersionsNamesDefenderWhenItsProgramIsThere) {
  const fs::path program_files = data.path() / "Program Files";
  fs::create_directories(program_files / "Windows Defender");
  // An empty file is enough, so the program is looked for but not run to name the scanner.
  test::write_whole_file(program_files / "Windows Defender" / "MpCmdRun.exe", "");
  test::ScopedEnv env;
  env.set("ProgramFiles", program_files.string());
  EXPECT_NE(call("tool_versions").json.find(R"("virusScanner":"Microsoft Defender")"),
            std::string::npos);
}

TEST_F(ToolCommandsTest, StatusCheckAndRollBackThroughTheCommands) {
  const std::string shipped_status = R"({"version":"2025.01.01","updated":null,"lastCheck":0})";
  // With no downloaded copy the roll back replies the plain status and must not create a state
  // file.
  EXPECT_EQ(call("ytdlp_roll_back").json, shipped_status) << "nothing to roll back";
  EXPECT_FALSE(fs::exists(folder() / "update.json")) << "and nothing written";

  publish("2025.10.22", release_archive("2025.10.22"));
  EXPECT_EQ(call("ytdlp_check_now").json, R"({"result":"updated","version":"2025.10.22"})");
  EXPECT_EQ(call("ytdlp_status").json,
            R"({"version":"2025.10.22","updated":"2025.10.22","lastCheck":1760000000000})");

  // One minute later, so that the second check can be told from the first: 1760000000000 + 60000 =
  // 1760000060000.
  clock.advance(std::chrono::minutes(1));
  // The roll back removes the downloaded copy and returns to the shipped version, but lastCheck
  // keeps the time of the first check.
  EXPECT_EQ(call("ytdlp_roll_back").json,
            R"({"version":"2025.01.01","updated":null,"lastCheck":1760000000000})");
  EXPECT_FALSE(fs::exists(folder() / "2025.10.22"));
  // The feed still offers 2025.10.22, the version just rolled back, so the check must not install
  // it again. It still counts as a check and moves last_check.
  EXPECT_EQ(call("ytdlp_check_now").json, R"({"result":"skipped","version":"2025.10.22"})");
  EXPECT_EQ(updater->read_state().last_check, 1'760'000'060'000u);
}

TEST_F(ToolCommandsTest, RollingBackFallsBackToTheNextCopyNewerThanTheShippedOne) {
  updater->keep_base_version(std::string(test::shipped_version));
  install_copy("2025.09.30");
  install_copy("2025.10.22");
  // Makes the newest copy the one in use; rolling back from it then finds 2025.09.30, which is
  // still newer than the shipped version.
  set_ytdlp_override(folder() / "2025.10.22" / "yt-dlp.exe");
  EXPECT_EQ(call("ytdlp_roll_back").json,
            R"({"version":"2025.09.30","updated":"2025.09.30","lastCheck":0})");
  EXPECT_EQ(updater->read_state().rolled_back, "2025.10.22");
}

TEST_F(ToolCommandsTest, ACheckWithoutANetworkFailsWithTheNetworkSentenceAndStillCounts) {
  // A port nobody listens on makes the connection fail at once, without leaving the machine.
  const std::string nowhere =
      "https://127.0.0.1:" + std::to_string(test::unused_loopback_port()) + "/latest";
  test::FakeCommandHost offline;
  offline.states().manage(manager);
  // A second updater on the same folder, with only the address of the latest release changed.
  offline.states().manage(std::make_shared<YtdlpUpdater>(
      folder(), YtdlpReleaseFeed{nowhere, feed.download_prefix()}, quick_timings()));
  test::ReplySlot slot;
  auto command = test::make_call("ytdlp_check_now", "{}", slot);
  ASSERT_TRUE(handle_invoke(offline, command));
  EXPECT_EQ(
      slot.wait().json,
      R"({"result":"failed","message":"Couldn't reach GitHub: Couldn't connect to the server."})");
  // Read through the fixture's own updater, a different object, so the time must have been saved
  // in the shared folder and not just kept in memory.
  EXPECT_EQ(updater->read_state().last_check, static_cast<std::uint64_t>(now_ms));
}

}  // namespace
}  // namespace velmora
