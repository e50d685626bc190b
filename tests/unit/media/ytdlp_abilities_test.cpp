// Which yt-dlp is told to use deno: a current copy (the fake answers --help as one does) and
// Debian's own 2023 copy, which doesn't know "--js-runtimes", each with and without a deno in
// the tools folder. The test command installs Debian's yt-dlp, so a machine without it fails
// here rather than passing over the check.

#include "media/ytdlp_abilities.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "media/sidecar_command.h"
#include "support/fake_ytdlp.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// The yt-dlp command as the program makes it, pointed at `program`.
Command ytdlp_at(const fs::path& program) {
  Command command = make_sidecar_command("yt-dlp").command;
  command.program = program;
  return command;
}

TEST(YtdlpAbilities, TheHelpTextTellsWhetherTheOptionIsKnown) {
  EXPECT_TRUE(read_ytdlp_abilities("  --js-runtimes RUNTIMES   Additional ...\n").js_runtimes);
  EXPECT_TRUE(read_ytdlp_abilities("--no-js-runtimes\n  --js-runtimes=RUNTIMES").js_runtimes);
  EXPECT_FALSE(read_ytdlp_abilities("  --js-runtimes-path PATH\n  --no-warnings\n").js_runtimes);
  EXPECT_FALSE(read_ytdlp_abilities("").js_runtimes);
}

TEST(YtdlpAbilities, DenoIsNamedOnlyToACopyThatKnowsTheOptionAndOnlyWhenFound) {
  test::TempFolder tools;
  test::ScopedEnv env;
  env.set("VELMORA_BIN_DIR", tools.path().string());
  env.set("VELMORA_FAKE_YTDLP_SCENARIO", std::nullopt);
  fs::create_directories(tools / "yt-dlp");
  const fs::path deno = tools / "deno.exe";
  const fs::path current = VELMORA_FAKE_YTDLP;
  const fs::path debian = test::FakeYtdlp::system_tool("yt-dlp");

  struct Case {
    fs::path ytdlp;
    bool deno_there;
    bool named;
  };
  const Case cases[] = {
      {current, true, true},
      {current, false, false},
      {debian, true, false},
      {debian, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ytdlp.string() + (c.deno_there ? " with deno" : " without deno"));
    fs::remove(tools / "yt-dlp" / "yt-dlp.exe");
    fs::create_symlink(c.ytdlp, tools / "yt-dlp" / "yt-dlp.exe");
    fs::remove(deno);
    if (c.deno_there) test::write_whole_file(deno, "#!/bin/sh\n");

    const std::vector<std::string> named{"--js-runtimes", "deno:" + deno.string()};
    EXPECT_EQ(
        js_runtime_args(ytdlp_abilities(ytdlp_at(tools / "yt-dlp" / "yt-dlp.exe")), found_deno()),
        c.named ? named : std::vector<std::string>{});
    const std::vector<std::string> common = build_ytdlp_common_args("/cache");
    if (c.named) {
      EXPECT_THAT(common, Contains("--js-runtimes"));
    } else {
      EXPECT_THAT(common, Not(Contains("--js-runtimes")));
    }
  }
}

TEST(YtdlpAbilities, ACopyThatCannotRunKnowsNothing) {
  test::TempFolder folder;
  EXPECT_FALSE(ytdlp_abilities(ytdlp_at(folder / "missing")).js_runtimes);
  test::write_whole_file(folder / "broken", "#!/bin/sh\nexit 3\n");
  fs::permissions(folder / "broken", fs::perms::owner_all);
  EXPECT_FALSE(ytdlp_abilities(ytdlp_at(folder / "broken")).js_runtimes);
}

TEST(YtdlpAbilities, CallersAskingAtOnceShareOneRun) {
  test::TempFolder folder;
  const fs::path runs = folder / "runs";
  // Slow enough that every caller asks while the first run goes on.
  test::write_whole_file(folder / "yt-dlp", "#!/bin/sh\necho run >> '" + runs.string() +
                                                "'\nsleep 0.5\necho '  --js-runtimes RUNTIMES'\n");
  fs::permissions(folder / "yt-dlp", fs::perms::owner_all);
  std::vector<std::future<YtdlpAbilities>> askers;
  for (int i = 0; i < 4; ++i) {
    askers.push_back(std::async(std::launch::async,
                                [&] { return ytdlp_abilities(ytdlp_at(folder / "yt-dlp")); }));
  }
  for (auto& asker : askers)
    EXPECT_TRUE(asker.get().js_runtimes);
  EXPECT_EQ(test::read_whole_file(runs), "run\n");
}

}  // namespace
}  // namespace velmora
