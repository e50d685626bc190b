#include "media/sidecar_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/sidecar_net_settings.h"
#include "media/sidecar_paths.h"
#include "media/tool_run.h"
#include "support/fake_ytdlp.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsSupersetOf;

class SidecarTest : public ::testing::Test {
 protected:
  void SetUp() override { env.set("VELMORA_BIN_DIR", tools.path().string()); }
  void TearDown() override {
    set_sidecar_net_settings({});
    set_ytdlp_override(std::nullopt);
  }

  // The changes a command makes to the environment, as (name, value or "<removed>").
  static std::vector<std::pair<std::string, std::string>> env_of(const SidecarCommand& command) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const EnvChange& change : command.command.env)
      out.emplace_back(change.name, change.value.value_or("<removed>"));
    return out;
  }

  test::TempFolder tools;
  test::ScopedEnv env;
};

TEST_F(SidecarTest, ToolsAreFoundInTheToolsFolderUnderTheirInstalledNames) {
  EXPECT_EQ(resolve_sidecar_dir(), tools.path());
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), tools / "yt-dlp" / "yt-dlp.exe");
  EXPECT_EQ(resolve_sidecar_path("ffmpeg"), tools / "ffmpeg.exe");
  EXPECT_EQ(resolve_sidecar_path("deno"), tools / "deno.exe");

  env.set("VELMORA_BIN_DIR", std::nullopt);
  EXPECT_EQ(resolve_sidecar_dir(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

TEST_F(SidecarTest, WithoutAToolsFolderTheToolsMissingBesideTheProgramAreFoundOnPath) {
  test::TempFolder system_bin;
  for (const char* tool : {"yt-dlp", "ffmpeg"}) {
    test::write_whole_file(system_bin / tool, "#!/bin/sh\n");
    std::filesystem::permissions(system_bin / tool, std::filesystem::perms::owner_all);
  }
  env.set("PATH", system_bin.path().string());
  // Named by the variable, the tools folder is the only place looked at.
  EXPECT_EQ(resolve_sidecar_path("ffmpeg"), tools / "ffmpeg.exe");

  env.set("VELMORA_BIN_DIR", std::nullopt);
  const auto own = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), system_bin / "yt-dlp");
  EXPECT_EQ(resolve_sidecar_path("ffmpeg"), system_bin / "ffmpeg");
  EXPECT_EQ(resolve_sidecar_path("deno"), own / "deno.exe");  // nowhere: fails to start
}

TEST_F(SidecarTest, TheYtdlpOverrideCountsOnlyWhileItNamesAFile) {
  const auto updated = tools / "updates" / "2025.02.01" / "yt-dlp";
  std::filesystem::create_directories(updated.parent_path());
  test::write_whole_file(updated, "#!/bin/sh\n");
  std::filesystem::create_symlink(updated, tools / "link-to-copy");

  set_ytdlp_override(updated);
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), updated);
  EXPECT_EQ(resolve_sidecar_path("ffmpeg"), tools / "ffmpeg.exe");
  set_ytdlp_override(tools / "link-to-copy");
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), tools / "link-to-copy");
  set_ytdlp_override(updated.parent_path());
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), tools / "yt-dlp" / "yt-dlp.exe");
  set_ytdlp_override(updated);
  std::filesystem::remove(updated);
  EXPECT_EQ(resolve_sidecar_path("yt-dlp"), tools / "yt-dlp" / "yt-dlp.exe");
  EXPECT_EQ(get_ytdlp_override(), updated);  // kept, only skipped
}

TEST_F(SidecarTest, TheNetworkSettingsShapeTheEnvironmentAndTheCommonArguments) {
  // No yt-dlp and no deno in the tools folder: no script runtime is named.
  const std::vector<std::string> base{"--ignore-config",
                                      "--no-warnings",
                                      "--no-playlist",
                                      "--ffmpeg-location",
                                      (tools / "ffmpeg.exe").string(),
                                      "--cache-dir",
                                      "/cache/yt-dlp"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = base;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const std::pair<std::string, std::string> utf8[] = {{"PYTHONIOENCODING", "utf-8"},
                                                      {"PYTHONUTF8", "1"}};
  struct Case {
    SidecarNetSettings net;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
  };
  const std::string proxy = "http://bob:pw@proxy.local:3128";
  const Case cases[] = {
      // Mode `system`: the desktop's variables reach the tool as they are.
      {{}, base, {utf8[0], utf8[1]}},
      {{std::nullopt, std::nullopt, true, false},
       with({"--proxy", ""}),
       {{"http_proxy", "<removed>"},
        {"https_proxy", "<removed>"},
        {"all_proxy", "<removed>"},
        {"HTTP_PROXY", "<removed>"},
        {"HTTPS_PROXY", "<removed>"},
        {"ALL_PROXY", "<removed>"},
        utf8[0],
        utf8[1]}},
      {{proxy, "Agent/1", false, false},
       with({"--user-agent", "Agent/1"}),
       {{"HTTP_PROXY", proxy},
        {"HTTPS_PROXY", proxy},
        {"http_proxy", proxy},
        {"https_proxy", proxy},
        {"no_proxy", "<removed>"},
        {"NO_PROXY", "<removed>"},
        utf8[0],
        utf8[1]}},
      {{std::nullopt, "Agent/2", true, false},
       with({"--proxy", "", "--user-agent", "Agent/2"}),
       {}},
  };
  for (const Case& c : cases) {
    set_sidecar_net_settings(c.net);
    EXPECT_THAT(build_ytdlp_common_args("/cache/yt-dlp"), ElementsAreArray(c.args));
    const SidecarCommand command = make_sidecar_command("yt-dlp");
    EXPECT_EQ(command.command.program, tools / "yt-dlp" / "yt-dlp.exe");
    EXPECT_TRUE(command.command.args.empty());
    EXPECT_FALSE(command.refusal.has_value());
    if (!c.env.empty()) {
      EXPECT_THAT(env_of(command), ElementsAreArray(c.env));
    }
  }
}

TEST_F(SidecarTest, OnlyYtdlpGetsTheProxyAndItsLogin) {
  // Each tool is a stand-in that prints the environment it was given.
  std::filesystem::create_directories(tools / "yt-dlp");
  std::filesystem::create_symlink("/usr/bin/env", tools / "yt-dlp" / "yt-dlp.exe");
  for (const char* tool : {"ffmpeg", "ffprobe", "deno"})
    std::filesystem::create_symlink("/usr/bin/env", tools / (std::string(tool) + ".exe"));
  env.set("http_proxy", "http://desk:DESKTOP-SECRET@desk.proxy:8080");
  set_sidecar_net_settings(
      {"http://bob:SETTINGS-SECRET@proxy.local:3128", std::nullopt, false, false});

  for (const char* tool : {"ffmpeg", "ffprobe", "deno"}) {
    auto run = run_helper_output(tool, {});
    ASSERT_TRUE(run.has_value()) << tool;
    EXPECT_EQ(run->out.find("SECRET"), std::string::npos) << tool << ":\n" << run->out;
    EXPECT_EQ(run->out.find("proxy"), std::string::npos) << tool << ":\n" << run->out;
  }
  auto ytdlp = run_helper_output("yt-dlp", {});
  ASSERT_TRUE(ytdlp.has_value());
  EXPECT_NE(ytdlp->out.find("HTTPS_PROXY=http://bob:SETTINGS-SECRET@proxy.local:3128"),
            std::string::npos);
}

TEST_F(SidecarTest, AnUnusableProxySettingRefusesEveryStart) {
  set_sidecar_net_settings({std::nullopt, std::nullopt, false, true});
  for (std::string_view tool : {"yt-dlp", "ffmpeg", "ffprobe", "deno"}) {
    const SidecarCommand command = make_sidecar_command(tool);
    ASSERT_TRUE(command.refusal.has_value());
    auto started = start_sidecar(command);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error().refusal,
              "The proxy server in the proxy setting can't be used. Check its host and port.");
    EXPECT_FALSE(started.error().blocked());
  }
}

}  // namespace
}  // namespace velmora
