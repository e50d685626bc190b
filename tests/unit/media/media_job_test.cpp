// The media job with the fake yt-dlp and Debian's ffmpeg and ffprobe: what a run leaves in the
// job's folder, what it reports, and how it fails.

#include "media/media_job.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "manager/sidecar_net_settings.h"
#include "media/sidecar_command.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using test::holds_in_order;
using test::names_in;

// Runs one media job directly, without a Manager, against a scripted yt-dlp. A test first scripts
// the fake, then calls run(), then looks at the outcome, the collected events and the files left
// on disk.
class MediaJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir);
    // Temporary files get a folder apart from the downloads, so that the tear-down can demand that
    // it is empty while the tests list the download folder by itself.
    fs::create_directories(temp / "tmp");
    env.set("TMPDIR", (temp / "tmp").string());
    fake.use_media_tools();
  }
  void TearDown() override {
    // These settings are set through a free function and not held by the fixture, so they are put
    // back to their defaults here for the next test.
    set_sidecar_net_settings({});
    // However the run ended, its cookie file is gone.
    EXPECT_THAT(names_in(temp / "tmp"), IsEmpty());
  }

  // The selector is the same for every job, even one of a single part: what gets written is
  // decided by the fake's script, not by the selector.
  MediaJob job(MediaKind kind, std::string ext, std::vector<std::optional<std::uint64_t>> parts) {
    MediaJob j;
    j.url = "https://video.example/watch?v=abc";
    j.kind = kind;
    j.label = "1080p";
    j.ext = std::move(ext);
    j.selector = "137+251";
    j.part_sizes = std::move(parts);
    j.dir = dir;
    return j;
  }

  // The job is taken by reference because the run records the files it fetched in job.temp_files,
  // which the tests read afterwards. The context points at the fixture's control and clock, which
  // outlive the call.
  MediaOutcome run(MediaJob& j, std::vector<Cookie> cookies = {}) {
    MediaRunContext context;
    context.cache_dir = temp / "cache";
    context.cookies = std::move(cookies);
    context.id = 7;
    context.control = &control;
    context.clock = &clock;
    // Events pile up over all runs of a test; nothing clears them between two calls of run().
    context.report_progress = [this](const MediaProgress& event) { events.push_back(event); };
    return run_media_job(j, context, test::quick_media_tools());
  }

  // Picks the phase changes out of the events in the order they came and skips the transfer
  // reports between them.
  std::vector<std::string> phases() const {
    std::vector<std::string> names;
    for (const MediaProgress& event : events) {
      if (const auto* phase = std::get_if<MediaPhase>(&event)) {
        names.emplace_back(*phase == MediaPhase::merging      ? "merging"
                           : *phase == MediaPhase::converting ? "converting"
                                                              : "finishing");
      }
    }
    return names;
  }

  // The order of these members matters: dir is built from temp and site from the fake's folder, so
  // both must come after what they use.
  test::TempFolder temp;
  test::ScopedEnv env;
  test::FakeYtdlp fake{VELMORA_FAKE_YTDLP};
  fs::path dir = temp / "Videos";
  test::SiteFormats site{fake.folder()};
  JobControl control;
  // Held still: after a run's first report only "finished" lines report.
  ManualClock clock;
  std::vector<MediaProgress> events;
};

// The full path of a video: two formats are fetched and merged, then the Opus sound is converted
// to AAC while the H.264 picture keeps its codec.
TEST_F(MediaJobTest, AVideoWithOpusSoundIsMergedThenRepairedToAac) {
  const test::VideoFiles files(dir, "A Test Clip (1080p)");
  site.make(fake);
  files.fetch_and_merge(fake, site);
  MediaJob video = job(MediaKind::video, "mp4", {6000, 10'000});

  const MediaOutcome outcome = run(video, {{"sid", "1", ".video.example", "/", true, {}}});

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::completed) << outcome.message;
  EXPECT_EQ(outcome.final_file, files.merged);
  EXPECT_EQ(outcome.warning, std::nullopt);
  EXPECT_THAT(test::probe_codecs(files.merged, "a"), ElementsAre("aac"));
  EXPECT_THAT(test::probe_codecs(files.merged, "v"), ElementsAre("h264"));
  // The formats went in the merge; the repair's temporary file went too.
  EXPECT_THAT(names_in(dir), ElementsAre(files.merged.filename()));
  // The job still lists both fetched formats although the files themselves are gone by now.
  EXPECT_THAT(video.temp_files, ElementsAre(files.video, files.audio));
  EXPECT_THAT(phases(), ElementsAre("merging", "converting"));
  // The report of the second format's end counts both whole, at the sizes yt-dlp gave.
  ASSERT_EQ(events.size(), 5u);
  // The five events are three transfer reports and the two phases. The transfers are the first
  // line of the run and the end of each format, so index 2 is the end of the second one.
  const auto& last = std::get<MediaTransfer>(events[2]);
  EXPECT_EQ(last.part, 2u);
  EXPECT_EQ(last.parts, 2u);
  EXPECT_EQ(last.downloaded, fs::file_size(site.video) + fs::file_size(site.opus));
  EXPECT_EQ(last.total, last.downloaded);

  // The fake kept a copy of the cookie file's text during the run, since the file itself no longer
  // exists once the run is over.
  const test::FakeRun ran = fake.runs().front();
  ASSERT_TRUE(ran.cookie_file.has_value());
  EXPECT_THAT(ran.cookie_file->text, HasSubstr("sid\t1"));
  EXPECT_TRUE(holds_in_order(ran.args, {"--merge-output-format", "mp4", "-P", dir.string(), "--",
                                        "https://video.example/watch?v=abc"}));
}

// With one format there is nothing to merge, so converting is the only phase, and the fetched
// sound file is gone once the MP3 exists.
TEST_F(MediaJobTest, AnAudioDownloadIsConvertedToMp3) {
  const test::AudioFiles files(dir, "A Tone");
  site.make(fake);
  files.fetch_and_convert(fake, site);
  MediaJob audio = job(MediaKind::audio, "mp3", {10'000});
  audio.mp3_bitrate = 192;

  const MediaOutcome outcome = run(audio);

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::completed) << outcome.message;
  EXPECT_EQ(outcome.final_file, files.mp3);
  EXPECT_EQ(outcome.warning, std::nullopt);
  EXPECT_THAT(test::probe_codecs(files.mp3, "a"), ElementsAre("mp3"));
  EXPECT_THAT(phases(), ElementsAre("converting"));
  EXPECT_THAT(names_in(dir), ElementsAre(files.mp3.filename()));
  EXPECT_TRUE(holds_in_order(fake.runs().front().args,
                             {"-x", "--audio-format", "mp3", "--audio-quality", "192K"}));
}

// The fetched video has no sound track. That is no failure: the file is kept and the outcome
// carries a warning.
TEST_F(MediaJobTest, APlaylistItemWithoutSoundIsDoneWithAWarning) {
  const fs::path file = dir / "02 - Silent (1080p).mp4";
  site.make(fake);
  fake.download(site.video, file).finished_file(file);
  MediaJob video = job(MediaKind::video, "mp4", {6000});
  // The item picks the entry of the list and the number goes into the file name, here as "02 - ".
  video.item = 2;
  video.number = 2;

  const MediaOutcome outcome = run(video);

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::completed) << outcome.message;
  EXPECT_EQ(outcome.final_file, file);
  EXPECT_EQ(outcome.warning, "No sound: the site didn't provide an audio track for this quality.");
  EXPECT_THAT(phases(), IsEmpty());
  EXPECT_TRUE(
      holds_in_order(fake.runs().front().args, {"-o", "02 - %(title).150B (1080p).%(ext)s"}));
  EXPECT_TRUE(holds_in_order(fake.runs().front().args,
                             {"--embed-metadata", "--playlist-items", "2", "-P", dir.string()}));
}

// The repair is an extra step after a good download, so its failure only adds a warning: the
// merged file stays as it was, with its Opus sound.
TEST_F(MediaJobTest, AFailedRepairKeepsTheFileAndWarns) {
  const test::VideoFiles files(dir, "Clip");
  site.make(fake);
  files.fetch_and_merge(fake, site);
  // ffmpeg can't write its result where a folder stands in the way.
  fs::create_directories(dir / "Clip.vlaudio.mp4");
  MediaJob video = job(MediaKind::video, "mp4", {6000, 10'000});

  const MediaOutcome outcome = run(video);

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::completed) << outcome.message;
  ASSERT_TRUE(outcome.warning.has_value());
  EXPECT_THAT(*outcome.warning, StartsWith("The opus sound may not play in some "
                                           "players ("));
  EXPECT_THAT(*outcome.warning, HasSubstr("Clip.vlaudio.mp4"));
  EXPECT_THAT(test::probe_codecs(files.merged, "a"), ElementsAre("opus"));
  // The clean-up after the failed repair must not remove what already stood at the temporary name.
  EXPECT_TRUE(fs::is_directory(dir / "Clip.vlaudio.mp4"));
}

TEST_F(MediaJobTest, AFinishedFileOutsideTheFolderFailsTheDownloadAndIsNotTouched) {
  const fs::path elsewhere = temp / "elsewhere.mp4";
  // The scripted files lie in the parent of the job's folder, so the finished path that yt-dlp
  // reports is outside of job.dir.
  const test::VideoFiles files(temp.path(), "elsewhere");
  site.make(fake);
  fake.download(site.video, files.video).download(site.opus, files.audio);
  files.merge(fake);
  MediaJob video = job(MediaKind::video, "mp4", {6000, 10'000});

  const MediaOutcome outcome = run(video);

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::failure);
  EXPECT_EQ(outcome.message, "yt-dlp named a finished file that this download didn't write.");
  EXPECT_EQ(outcome.final_file, std::nullopt);
  // Sound that is still Opus shows that the repair never ran on the foreign file; the phases,
  // which end at merging, say the same.
  EXPECT_THAT(test::probe_codecs(elsewhere, "a"), ElementsAre("opus"));
  EXPECT_THAT(phases(), ElementsAre("merging"));
}

TEST_F(MediaJobTest, FailuresAreToldInOneSentence) {
  MediaJob file = job(MediaKind::file, "mp4", {});

  // Only the ERROR line counts, though other lines come before and after it. Its "ERROR:
  // [Videosite] abc: " is cut off, which leaves "Video unavailable".
  fake.print_error("[download] Got error: timed out\n")
      .print_error("ERROR: [Videosite] abc: Video unavailable\n")
      .print_error("WARNING: something after\n")
      .exit_with(1);
  MediaOutcome outcome = run(file);
  EXPECT_EQ(outcome.kind, MediaOutcome::Kind::failure);
  EXPECT_EQ(outcome.message, "Video unavailable");

  // Success without a file line: done, with no file and no sound check.
  fake.clear();
  outcome = run(file);
  EXPECT_EQ(outcome.kind, MediaOutcome::Kind::completed);
  EXPECT_EQ(outcome.final_file, std::nullopt);

  // The next two failures come before yt-dlp starts, so the number of runs must still be the same
  // at the end.
  const std::size_t runs = fake.runs().size();
  {
    // The inner scope puts the former TMPDIR back when the block ends. The run needs a cookie
    // here, as it is the writing of the cookie file that fails.
    test::ScopedEnv missing_tmp;
    missing_tmp.set("TMPDIR", (temp / "no-such-folder").string());
    outcome = run(file, {{"sid", "1", "video.example", "/", false, {}}});
  }
  EXPECT_EQ(outcome.message, "Couldn't pass cookies: No such file or directory");
  {
    test::ScopedEnv no_tools;
    no_tools.set("VELMORA_BIN_DIR", (temp / "no-such-folder").string());
    outcome = run(file);
  }
  EXPECT_EQ(outcome.message, "Could not start yt-dlp: No such file or directory");
  EXPECT_EQ(fake.runs().size(), runs);
}

TEST_F(MediaJobTest, ARefusedStartIsTriedOnceMore) {
  build_ytdlp_common_args("/cache");  // yt-dlp's options are asked once, before the refusal
  fs::create_directories(dir);
  // The fake only names this file and doesn't write it, so it has to be there beforehand.
  test::write_whole_file(dir / "x.mp4", "video");
  int tries = 0;
  // The hook returns an error number to refuse a start, or 0 to let it go on. It counts every
  // start, so a further process would show up in tries.
  set_spawn_hook(
      [&](const fs::path&, std::span<const std::string>) { return ++tries == 1 ? EACCES : 0; });
  fake.finished_file(dir / "x.mp4");
  MediaJob file = job(MediaKind::file, "mp4", {});

  const MediaOutcome outcome = run(file);
  // The hook refers to the local variable tries, so it must be removed before the test returns.
  set_spawn_hook({});

  EXPECT_EQ(outcome.kind, MediaOutcome::Kind::completed);
  EXPECT_EQ(outcome.final_file, dir / "x.mp4");
  EXPECT_EQ(tries, 2);
}

TEST_F(MediaJobTest, BrokenOutputIsReadWithoutHarm) {
  // The byte E9 followed by a dot isn't valid UTF-8. In the recorded path it becomes the
  // replacement character, the bytes EF BF BD checked below.
  std::string output =
      "VLDL {\"downloaded_bytes\":5,\"filename\":\"" + dir.string() + "/caf\xe9.mp4\"}\n";
  output += "VLDL {\"downloaded_bytes\":1e400,\"filename\":\"x\"}\n";  // out of range
  output += "VLDL {\"downloaded_bytes\":7,\"total_bytes\":1e300,\"speed\":-1,\"eta\":1e300}\n";
  output += "VLDL {\"downloaded_bytes\":9,\"filen";  // cut, then a new line begins
  // A mebibyte of opening braces is JSON nested far too deep to parse by plain recursion.
  output += "\nVLDL " + std::string(1 << 20, '{') + "\n";
  output += "\r\n\n" + std::string(1 << 20, 'z') + "\n";
  output += "VLFILE \"" + dir.string() + "/done.mp4\"\r\r";  // the last line, without a line feed
  // The raw bytes go through a file, which the fake copies to its output as it is.
  test::write_whole_file(fake.folder() / "output.bin", output);
  fs::create_directories(dir);
  test::write_whole_file(dir / "done.mp4", "video");
  // A mebibyte on the error stream is more than a pipe holds by default, so yt-dlp would block if
  // that stream weren't read while it runs.
  fake.print_error(std::string(1 << 20, 'e') + "\n").print_file(fake.folder() / "output.bin");
  MediaJob file = job(MediaKind::file, "mp4", {});

  const MediaOutcome outcome = run(file);

  ASSERT_EQ(outcome.kind, MediaOutcome::Kind::completed) << outcome.message;
  EXPECT_EQ(outcome.final_file, dir / "done.mp4");
  EXPECT_THAT(file.temp_files, ElementsAre(dir / "caf\xEF\xBF\xBD.mp4"));
  ASSERT_EQ(events.size(), 1u);  // the clock stands still: only the first line reports
  EXPECT_EQ(std::get<MediaTransfer>(events[0]).downloaded, 5u);
}

}  // namespace
}  // namespace velmora
