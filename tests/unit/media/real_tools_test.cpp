// Media downloads with the system's own tools, as a user on Debian has them: Debian's yt-dlp
// (which predates "--js-runtimes") and ffmpeg, found on PATH with no tools folder named, run
// through the Manager against the loopback media site. From the probe of a page with an HTML5
// video to a playable file, and to an MP3 of its sound; downloads whose names meet (one page
// twice in two formats, two pages with one title) each keep a file of their own; a fragmented
// download cancelled half way leaves the folder as it was. The test command installs both tools,
// so a machine without them fails here rather than passing over the check.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/add_download.h"
#include "manager/job_actions.h"
#include "manager/probe_url.h"
#include "media/ytdlp_media_engine.h"
#include "support/http/media_site.h"
#include "unit/manager/loopback_manager_fixture.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

class RealToolsTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    for (const char* tool : {"yt-dlp", "ffmpeg", "ffprobe"})
      ASSERT_TRUE(find_program_on_path(tool)) << tool << " is not installed (Debian package)";
    env.set("TMPDIR", temp.path().string()).set("VELMORA_BIN_DIR", std::nullopt);
    fs::create_directories(dir);
    ManagerSetup setup = base_setup();
    setup.media_engine = make_ytdlp_media_engine(test::quick_media_tools());
    start_manager(std::move(setup));
    manager->replace_http_client(test::quick_client(10s));
  }

  ProbeResult probe(const std::string& link) {
    auto probed = probe_url(*manager, link, std::nullopt);
    if (!probed) ADD_FAILURE() << probed.error();
    return probed.value_or(ProbeResult{});
  }

  static std::string option_of(const ProbeResult& probed, MediaKind kind, std::string_view ext) {
    for (const ProbeOption& option : probed.options) {
      if (option.kind == kind && (ext.empty() || option.ext == ext)) return option.id;
    }
    std::string ids;
    for (const ProbeOption& option : probed.options)
      ids += option.id + "/" + std::string(media_kind_name(option.kind)) + "/" + option.ext + " ";
    ADD_FAILURE() << "no " << media_kind_name(kind) << " " << ext << " choice among " << ids;
    return {};
  }

  std::uint64_t add(const ProbeResult& probed, const std::string& option_id) {
    return test::add_probed(manager, probed, option_id, dir);
  }

  // The download's finished file, once it is done (a minute at most on a busy machine).
  fs::path finished(std::uint64_t id) const {
    if (id == 0) return {};
    const bool settled = test::wait_until_for(60s, [&] {
      const DownloadState state = manager->get_download_info(id)->state;
      return state == DownloadState::done || state == DownloadState::error;
    });
    const DownloadInfo info = *manager->get_download_info(id);
    EXPECT_TRUE(settled);
    EXPECT_EQ(info.state, DownloadState::done) << info.error.value_or("");
    return info.file.value_or("");
  }

  // Waits until the download has left its active states.
  DownloadState settled(std::uint64_t id) const {
    test::wait_until_for(60s, [&] {
      const DownloadState state = manager->get_download_info(id)->state;
      return state == DownloadState::done || state == DownloadState::error ||
             state == DownloadState::cancelled;
    });
    return manager->get_download_info(id)->state;
  }

  test::TempFolder temp;
  test::ScopedEnv env;
  test::LoopbackMediaSite site;
  const fs::path dir = temp / "Videos";
};

TEST_F(RealToolsTest, APageWithAVideoBecomesAPlayableFileAndASongPageAnMp3) {
  const ProbeResult clip = probe(site.video_page("clip", "A Clip"));
  const fs::path video = finished(add(clip, option_of(clip, MediaKind::file, "")));
  EXPECT_EQ(video.parent_path(), dir);
  EXPECT_THAT(test::stream_kinds(video), ElementsAre("video", "audio"));

  const ProbeResult song = probe(site.audio_page("song", "A Song"));
  const fs::path mp3 = finished(add(song, option_of(song, MediaKind::audio, "mp3")));
  EXPECT_EQ(mp3.parent_path(), dir);
  EXPECT_EQ(mp3.extension(), ".mp3");
  EXPECT_THAT(test::stream_kinds(mp3), ElementsAre("audio"));
}

TEST_F(RealToolsTest, AnM4aThenAnMp3OfOnePageLeaveBothFiles) {
  const std::string page = site.audio_page("song", "Song Page");
  const ProbeResult first = probe(page);
  const fs::path m4a = finished(add(first, option_of(first, MediaKind::audio, "m4a")));
  const ProbeResult second = probe(page);
  const fs::path mp3 = finished(add(second, option_of(second, MediaKind::audio, "mp3")));

  EXPECT_NE(m4a, mp3);
  EXPECT_EQ(m4a.extension(), ".m4a");
  EXPECT_EQ(mp3.extension(), ".mp3");
  EXPECT_THAT(test::stream_kinds(m4a), ElementsAre("audio"));
  EXPECT_THAT(test::stream_kinds(mp3), ElementsAre("audio"));
  EXPECT_THAT(test::names_in(dir), ::testing::UnorderedElementsAre(m4a.filename(), mp3.filename()));
}

TEST_F(RealToolsTest, TwoPagesWithOneTitleGiveTwoFilesEachWithItsOwnVideo) {
  const ProbeResult one = probe(site.video_page("one", "Same Title", 1, 160));
  const ProbeResult two = probe(site.video_page("two", "Same Title", 2, 320));
  const fs::path first = finished(add(one, option_of(one, MediaKind::file, "")));
  const fs::path second = finished(add(two, option_of(two, MediaKind::file, "")));

  ASSERT_NE(first, second);
  EXPECT_NEAR(test::media_duration(first).value_or(0), 1.0, 0.3);
  EXPECT_NEAR(test::media_duration(second).value_or(0), 2.0, 0.3);
  EXPECT_THAT(test::stream_kinds(second), ElementsAre("video", "audio"));
}

TEST_F(RealToolsTest, AFragmentedDownloadCancelledHalfWayLeavesTheFolderAsItWas) {
  test::write_whole_file(dir / "kept.txt", "the user's own file");
  const ProbeResult stream = probe(site.hls_page("talk", "A Talk", 6, 400ms));
  ASSERT_FALSE(stream.options.empty());
  const std::uint64_t id = add(stream, stream.options.front().id);
  // Fragments are being written in the download's own folder.
  const auto fragment_written = [&] {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(dir, error)) {
      if (entry.path().filename().string().find(".part-Frag") != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_TRUE(test::wait_until_for(30s, fragment_written))
      << manager->get_download_info(id)->error.value_or("");

  cancel_job(manager, id);

  EXPECT_EQ(settled(id), DownloadState::cancelled);
  EXPECT_THAT(test::names_in(dir), ElementsAre("kept.txt"));
}

}  // namespace
}  // namespace velmora
