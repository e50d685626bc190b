// Media downloads added through the Manager and run by the yt-dlp engine, with the fake yt-dlp
// and Debian's ffmpeg and ffprobe: from the probe to a playable file, pause and resume, and
// cancels that end the whole process tree and leave nothing behind.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/add_download.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/sidecar_net_settings.h"
#include "media/ytdlp_media_engine.h"
#include "unit/manager/loopback_manager_fixture.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test scripts the fake twice: probe() uses it for the page's formats and clears it, then the
// test scripts the download before add() starts it. Scripting earlier would be lost in that
// clearing.
class MediaManagerTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    env.set("TMPDIR", temp.path().string());
    fake.use_media_tools();
    fs::create_directories(dir);
    ManagerSetup setup = base_setup();
    setup.media_engine = make_ytdlp_media_engine(test::quick_media_tools());
    start_manager(std::move(setup));
  }
  void TearDown() override {
    // This override takes the place of the fixture's own tear-down, so it has to call it.
    LoopbackManagerFixture::TearDown();
    set_sidecar_net_settings({});
  }

  // The page's formats as yt-dlp describes them; with an item, as one entry of a listing.
  ProbeResult probe(std::optional<std::uint32_t> item = std::nullopt) {
    // Asks the Manager for the formats of a page served as text/html, so that the link isn't taken
    // for a plain file. A failed probe is reported as a test failure, and an empty result is
    // returned so that the helper can still return a value.
    std::string document =
        test::read_whole_file(std::string(VELMORA_MEDIA_FIXTURES) + "/video.json");
    // The same document becomes the only entry of a playlist, whatever the item's number is.
    if (item) document = R"({"_type":"playlist","title":"Uploads","entries":[)" + document + "]}";
    test::write_whole_file(fake.folder() / "probe.json", document);
    fake.clear();
    fake.print_file(fake.folder() / "probe.json");
    auto result = probe_link(*manager, next_probe_id(),
                             server.url("/file?type=text/html;%20charset=utf-8&size=300"),
                             std::nullopt, item);
    // Without this the download's run would print the probe's document again.
    fake.clear();
    if (!result) ADD_FAILURE() << result.error();
    return result.value_or(ProbeResult{});
  }

  std::uint64_t add(const ProbeResult& probed, const std::string& option_id) {
    return test::add_probed(manager, probed, option_id, dir);
  }

  // Takes the first video in the order the probe lists its options.
  static std::string best_video(const ProbeResult& probed) {
    for (const ProbeOption& option : probed.options) {
      if (option.kind == MediaKind::video) return option.id;
    }
    ADD_FAILURE() << "no video option";
    return {};
  }

  // ffmpeg's work takes a few seconds on a busy machine.
  bool reaches(std::uint64_t id, DownloadState state) const {
    // Compares the state as it is at each check, so it suits states that last, such as an end
    // state or a merge that is held open. A download that ends in another state uses up the whole
    // minute.
    return test::wait_until_for(60s,
                                [&] { return manager->get_download_info(id)->state == state; });
  }

  DownloadInfo info(std::uint64_t id) const { return *manager->get_download_info(id); }

  // Where yt-dlp writes `file` of the download: the same name in the download's own folder.
  fs::path in_own_folder(std::uint64_t id, const fs::path& file) const {
    // Every download has a work folder of its own, so only the last part of the path is kept:
    // dir/Clip.mp4 becomes work_dir/Clip.mp4.
    const auto& media = std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(id).job);
    EXPECT_TRUE(media.work_dir.has_value());
    return media.work_dir.value_or(dir) / file.filename();
  }

  // The fake's run `n` after the probe's, once it has started.
  test::FakeRun job_run(std::size_t n = 1) const {
    // Run 0 is the probe, 1 the download's first start and 2 its start after a resume; clearing
    // the fake's script doesn't reset this count. If the run never comes, the test fails and gets
    // an empty FakeRun instead of reading past the end.
    EXPECT_TRUE(test::wait_until([&] { return fake.runs().size() > n; }));
    const std::vector<test::FakeRun> runs = fake.runs();
    return runs.size() > n ? runs[n] : test::FakeRun{};
  }

  std::vector<std::string> log_texts(std::uint64_t id) const {
    std::vector<std::string> texts;
    for (const LogLine& line : info(id).log)
      texts.push_back(line.text);
    return texts;
  }

  test::TempFolder temp;
  test::ScopedEnv env;
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  const fs::path dir = temp / "Videos";
  const test::SiteFormats site{fake.folder()};
};

// The whole way of a video through the Manager: the formats are fetched, merged and repaired, and
// the finished file ends up in the folder the user chose.
TEST_F(MediaManagerTest, AVideoAddedThroughTheManagerEndsDoneWithAPlayableFile) {
  const ProbeResult probed = probe();
  const test::VideoFiles files(dir, "A Test Clip (1080p)");
  site.make(fake);
  files.fetch_and_merge(fake, site);

  const std::uint64_t id = add(probed, best_video(probed));

  ASSERT_TRUE(reaches(id, DownloadState::done)) << log_texts(id).back();
  const DownloadInfo done = info(id);
  EXPECT_EQ(done.file, files.merged.string());
  EXPECT_EQ(done.progress, 1.0);
  // The total is the size of the finished file, not the sum of the two formats that were fetched.
  EXPECT_EQ(done.total, fs::file_size(files.merged));
  EXPECT_EQ(done.warning, std::nullopt);
  EXPECT_THAT(test::probe_codecs(files.merged, "a"), ElementsAre("aac"));
  EXPECT_THAT(test::probe_codecs(files.merged, "v"), ElementsAre("h264"));
  // One name in the folder also means that the download's own work folder is gone.
  EXPECT_THAT(test::names_in(dir), ElementsAre(files.merged.filename()));
  const std::vector<std::string> log = log_texts(id);
  EXPECT_THAT(log, Contains("Merging video and audio"));
  EXPECT_THAT(log, Contains("Converting"));
  // The fetched formats are recorded with their paths in the work folder, and the record outlasts
  // the files.
  const auto& media = std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(id).job);
  EXPECT_THAT(media.temp_files, ElementsAre(media.work_dir.value() / files.video.filename(),
                                            media.work_dir.value() / files.audio.filename()));
}

// yt-dlp names both qualities alike when the name template has no {quality}: each writes in a
// folder of its own, and the second finished file takes the next free name.
TEST_F(MediaManagerTest, TwoQualitiesNamedAlikeKeepAFileEach) {
  const ProbeResult probed = probe();
  std::vector<std::string> qualities;
  for (const ProbeOption& option : probed.options) {
    if (option.kind == MediaKind::video) qualities.push_back(option.id);
  }
  ASSERT_GE(qualities.size(), 2u);
  const test::VideoFiles files(dir, "A Test Clip");
  site.make(fake);
  files.fetch_and_merge(fake, site);

  const std::uint64_t first = add(probed, qualities[0]);
  ASSERT_TRUE(reaches(first, DownloadState::done)) << log_texts(first).back();
  // The first file's bytes are kept to show later that the second download, which yt-dlp gives the
  // same name, didn't overwrite it.
  const std::string kept = test::read_whole_file(files.merged);
  const ProbeResult again = probe();
  // The second probe cleared the fake, so the same files have to be scripted again.
  files.fetch_and_merge(fake, site);
  const std::uint64_t second = add(again, qualities[1]);
  ASSERT_TRUE(reaches(second, DownloadState::done)) << log_texts(second).back();

  EXPECT_EQ(info(first).file, files.merged.string());
  // The free name is made by putting the number before the extension.
  EXPECT_EQ(info(second).file, (dir / "A Test Clip (1).mp4").string());
  EXPECT_EQ(test::read_whole_file(files.merged), kept);
  EXPECT_THAT(test::probe_codecs(dir / "A Test Clip (1).mp4", "v"), ElementsAre("h264"));
  EXPECT_THAT(test::names_in(dir),
              ::testing::UnorderedElementsAre("A Test Clip.mp4", "A Test Clip (1).mp4"));
}

// The item goes from the probe's result into the download, where it becomes --playlist-items 2, so
// that the rest of the list isn't fetched.
TEST_F(MediaManagerTest, AListItemIsFetchedAloneAndConvertedToMp3) {
  const ProbeResult probed = probe(2);
  ASSERT_EQ(probed.item, 2u);
  const test::AudioFiles files(dir, "A Test Clip");
  site.make(fake);
  files.fetch_and_convert(fake, site);

  const std::uint64_t id = add(probed, "mp3");

  ASSERT_TRUE(reaches(id, DownloadState::done)) << log_texts(id).back();
  EXPECT_EQ(info(id).file, files.mp3.string());
  EXPECT_THAT(test::probe_codecs(files.mp3, "a"), ElementsAre("mp3"));
  EXPECT_THAT(log_texts(id), Contains("Converting"));
  // Any file name would do here, as only the folder is used. It lies directly in the chosen folder
  // and is what yt-dlp gets behind -P.
  const fs::path own = in_own_folder(id, "x").parent_path();
  EXPECT_EQ(own.parent_path(), dir);
  EXPECT_TRUE(test::holds_in_order(job_run().args, {"--playlist-items", "2", "-P", own.string()}));
}

TEST_F(MediaManagerTest, APausedDownloadKeepsItsPartialFileAndResumesFromIt) {
  const ProbeResult probed = probe();
  const test::VideoFiles files(dir, "Clip");
  site.make(fake);
  fake.spawn_grandchild();
  // The fake stops after two of four chunks and stays there, which gives the pause a fixed point
  // to happen at.
  files.fetch_and_merge(fake, site, {.chunks = 4, .stop_after = 2});

  const std::uint64_t id = add(probed, best_video(probed));
  const auto grandchild = fake.wait_for_grandchild();
  ASSERT_TRUE(grandchild.has_value());
  const fs::path fetched = in_own_folder(id, files.video);
  const fs::path part = fetched.string() + ".part";
  const std::uint64_t size = fs::file_size(site.video);
  // A chunk is a quarter of the size, rounded up, and two of them are written. For a size of 10
  // that is (10 + 3) / 4 = 3 for one chunk and 6 bytes in all.
  const std::uint64_t half = (size + 3) / 4 * 2;
  ASSERT_TRUE(test::wait_until([&] { return fs::exists(part) && fs::file_size(part) == half; }));

  pause_job(*manager, id);

  ASSERT_TRUE(reaches(id, DownloadState::paused));
  const pid_t group = job_run().pgid;
  // The pause ends yt-dlp with its whole process group; the grandchild is checked by its own id as
  // well.
  EXPECT_TRUE(test::wait_until([&] { return test::group_members(group).empty(); }));
  EXPECT_TRUE(test::process_gone(*grandchild));
  // Neither the partial file nor the .ytdl file beside it may be touched, since the resumed run
  // continues from them.
  EXPECT_EQ(fs::file_size(part), half);
  EXPECT_TRUE(fs::exists(fetched.string() + ".ytdl"));

  // yt-dlp continues its partial file when the download is resumed.
  fake.clear();
  // This script has no stop, so the second run fetches the rest and goes on to the merge.
  files.fetch_and_merge(fake, site);
  resume_job(manager, id);

  ASSERT_TRUE(reaches(id, DownloadState::done)) << log_texts(id).back();
  EXPECT_THAT(test::probe_codecs(files.merged, "a"), ElementsAre("aac"));
  EXPECT_THAT(job_run(2).args, Contains("--continue"));
  // The resumed run's first report starts where the paused one stopped.
  auto downloads = ManagerParts::downloads(*manager).lock();
  EXPECT_THAT(updates, Contains(::testing::AllOf(
                           ::testing::Field(&DownloadInfo::state, DownloadState::downloading),
                           ::testing::Field(&DownloadInfo::downloaded, half))));
}

// Unlike a pause, a cancel removes the partial files and the work folder too, so the chosen folder
// must be empty in the end.
TEST_F(MediaManagerTest, ACancelDuringTheDownloadEndsTheTreeAndDeletesItsFiles) {
  const ProbeResult probed = probe();
  const test::VideoFiles files(dir, "Clip");
  site.make(fake);
  fake.spawn_grandchild();
  files.fetch_and_merge(fake, site, {.chunks = 4, .stop_after = 1});

  const std::uint64_t id = add(probed, best_video(probed));
  const auto grandchild = fake.wait_for_grandchild();
  ASSERT_TRUE(grandchild.has_value());
  // A report with a speed comes from a progress line, which named the file being fetched.
  ASSERT_TRUE(test::wait_until([&] { return info(id).speed.has_value(); }));
  ASSERT_TRUE(fs::exists(in_own_folder(id, files.video).string() + ".part"));

  cancel_job(manager, id);

  ASSERT_TRUE(reaches(id, DownloadState::cancelled));
  const pid_t group = job_run().pgid;
  EXPECT_TRUE(test::wait_until([&] { return test::group_members(group).empty(); }));
  EXPECT_TRUE(test::process_gone(*grandchild));
  EXPECT_THAT(test::names_in(dir), IsEmpty());
}

// Both formats are already complete when the cancel comes, and they must still be deleted along
// with the work folder.
TEST_F(MediaManagerTest, ACancelDuringTheMergeEndsFfmpegAndDeletesTheFetchedFormats) {
  const ProbeResult probed = probe();
  const test::VideoFiles files(dir, "Clip");
  site.make(fake);
  // The merge never ends: ffmpeg reads an endless source at its own pace.
  fake.download(site.video, files.video)
      .download(site.opus, files.audio)
      .postprocess("Merger")
      .run(test::ffmpeg_command(
          {"-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "null", "-"}));

  const std::uint64_t id = add(probed, best_video(probed));
  ASSERT_TRUE(reaches(id, DownloadState::merging));
  const pid_t group = job_run().pgid;
  // The state changes as soon as yt-dlp announces the merge, which can be before ffmpeg runs.
  // Waiting for it in yt-dlp's process group makes sure that the cancel has an ffmpeg to end.
  ASSERT_TRUE(test::wait_until(
      [&] { return std::ranges::count(test::group_members(group), "ffmpeg") == 1; }));

  cancel_job(manager, id);

  ASSERT_TRUE(reaches(id, DownloadState::cancelled));
  // An empty group shows that ffmpeg ended together with yt-dlp; left alone, it would go on
  // reading its endless source.
  EXPECT_TRUE(test::wait_until([&] { return test::group_members(group).empty(); }));
  EXPECT_THAT(test::names_in(dir), IsEmpty());
}

}  // namespace
}  // namespace velmora
