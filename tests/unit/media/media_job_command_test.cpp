/*
 * Checks the yt-dlp argument list that a media job turns into, as plain strings and without
 * starting a process. One test pins the whole list, in order, for a video with every optional
 * field set. A table of small changes to a plain job then shows which arguments each option adds
 * and which must stay out, looking for runs of neighbouring arguments instead of the full list.
 * The last test covers the text form of section times, which ends up inside one of those
 * arguments.
 */
#include "media/media_job_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "media/sidecar_command.h"
#include "unit/media/media_scenarios.h"

namespace velmora {
namespace {

using ::testing::ElementsAreArray;

// A video of two parts with every optional field set.
MediaJob full_video_job() {
  MediaJob job;
  job.url = "https://v.example/watch?v=1";
  job.item = 3;
  job.kind = MediaKind::video;
  job.label = "1080p";
  job.ext = "mp4";
  job.selector = "137+251";
  // Two sizes make this a job of two parts, which is what brings in --merge-output-format; a job
  // with one size goes without it.
  job.part_sizes = {117'000'000, 3'500'000};
  job.dir = "/home/u/Videos";
  job.referer = "https://page.example/";
  job.name_template = "{title} ({quality})";
  job.subtitles = Subtitles{{"en", "de-orig"}, true};
  // The fraction of 65.25 shows the two uses of a section apart: --download-sections keeps it as
  // *65.25-150, while the file name has whole seconds, [1m05s-2m30s].
  job.section = Section{65.25, 150, true};
  // The number is padded to two digits in the file name, so 7 gives the prefix "07 - ". It is
  // separate from the item, which only selects the playlist entry.
  job.number = 7;
  return job;
}

// A plain job: a single-file video, no options.
MediaJob plain_job(MediaKind kind) {
  MediaJob job;
  job.url = "https://v.example/watch?v=1";
  job.kind = kind;
  job.label = "720p";
  job.ext = kind == MediaKind::audio ? "mp3" : "mp4";
  job.selector = "best";
  job.part_sizes = {1000};
  // Set for every kind, so that the video cases also show that a bit rate alone adds no audio
  // arguments.
  job.mp3_bitrate = 192;
  job.dir = "/d";
  return job;
}

using test::holds_in_order;

// Compares the complete list, so an added, lost or moved argument fails here even if the table
// below doesn't mention it.
TEST(MediaJobCommandTest, EveryArgumentComesInItsPlace) {
  // The limit is given in bytes per second and passed on in units of 1024: 1'048'576 / 1024 gives
  // "1024K".
  const auto args = media_job_args(full_video_job(), {"/cache", "/tmp/c.cookies", 1'048'576});

  std::vector<std::string> expected{"--referer", "https://page.example/", "--cookies",
                                    "/tmp/c.cookies"};
  // The common arguments come from their own builder, so this test fixes only their place, after
  // the referer and the cookies, and not their content.
  std::ranges::copy(build_ytdlp_common_args("/cache"), std::back_inserter(expected));
  for (const char* arg :
       {"--newline",
        "--quiet",
        "--progress",
        "--no-simulate",
        "--no-mtime",
        "--continue",
        "--concurrent-fragments",
        "8",
        "--progress-template",
        "download:VLDL %(progress.{status,downloaded_bytes,total_bytes,total_bytes_estimate,"
        "speed,eta,filename})j",
        "--progress-template",
        "postprocess:VLPP %(progress.{status,postprocessor})j",
        "--print",
        "after_move:VLFILE %(filepath)j",
        "-f",
        "137+251",
        "-o",
        "07 - %(title).150B (1080p) [1m05s-2m30s].%(ext)s",
        "--download-sections",
        "*65.25-150",
        "--force-keyframes-at-cuts",
        "--write-subs",
        "--write-auto-subs",
        "--sub-langs",
        "en,de-orig",
        "--convert-subs",
        "srt",
        "--embed-subs",
        "--limit-rate",
        "1024K",
        "--embed-metadata",
        "--merge-output-format",
        "mp4",
        "--playlist-items",
        "3",
        "-P",
        "/home/u/Videos",
        "--",
        "https://v.example/watch?v=1"}) {
    expected.emplace_back(arg);
  }
  // The link comes last, behind "--", so yt-dlp can't take a link that begins with a dash for an
  // option.
  EXPECT_THAT(args, ElementsAreArray(expected));
}

// One row of the table: a change to plain_job() and a rate limit, then what the arguments must and
// must not hold. An empty rate means no limit.
struct ArgsCase {
  const char* name;
  MediaKind kind;
  std::function<void(MediaJob&)> change;
  std::optional<std::uint64_t> rate;
  std::vector<std::vector<std::string>> present;  // each a run of arguments in order
  std::vector<std::string> absent;
};

// Many rows set an option on a kind of job that has no use for it, to show that the option is then
// left out.
TEST(MediaJobCommandTest, OptionsAddTheirArgumentsOnlyWhenTheyApply) {
  const std::vector<ArgsCase> cases{
      {"a file job keeps its fixed template",
       MediaKind::file,
       [](MediaJob& j) { j.name_template = "{uploader} - {title}"; },
       {},
       {{"-o", "%(title).150B.%(ext)s"}},
       {"--embed-metadata", "-x"}},
      {"a file job with a number and a section",
       MediaKind::file,
       [](MediaJob& j) {
         // A file job takes the number and the section into its fixed name: 3 becomes "03 - ", and
         // 65 to 150 seconds becomes [1m05s-2m30s]. With the last field false, no key frames are
         // forced at the cuts.
         j.number = 3;
         j.section = Section{65, 150, false};
       },
       {},
       {{"-o", "03 - %(title).150B [1m05s-2m30s].%(ext)s"}, {"--download-sections", "*65-150"}},
       {"--force-keyframes-at-cuts"}},
      {"a number of three digits",
       MediaKind::video,
       [](MediaJob& j) { j.number = 123; },
       {},
       {{"-o", "123 - %(title).150B (720p).%(ext)s"}},
       {}},
      {"MP3 audio",
       MediaKind::audio,
       [](MediaJob& j) {
         // Neither setting may show in the result: the expected name has no quality and no empty
         // brackets, and no subtitles are asked for.
         j.name_template = "{title} ({quality})";
         j.subtitles = Subtitles{{"en"}, true};
       },
       {},
       {{"-o", "%(title).150B.%(ext)s"},
        {"--embed-metadata", "-x", "--audio-format", "mp3", "--audio-quality", "192K",
         "--embed-thumbnail"}},
       {"--write-subs", "--merge-output-format"}},
      {"the bit rate only for exactly mp3",
       MediaKind::audio,
       [](MediaJob& j) { j.ext = "MP3"; },
       {},
       {{"-x", "--audio-format", "MP3", "--embed-thumbnail"}},
       {"--audio-quality"}},
      {"a video of one part is not merged",
       MediaKind::video,
       [](MediaJob&) {},
       {},
       {{"--embed-metadata", "-P", "/d", "--", "https://v.example/watch?v=1"}},
       {"--merge-output-format", "-x", "--cookies", "--referer", "--limit-rate", "--playlist-items",
        "--download-sections"}},
      {"subtitles without languages",
       MediaKind::video,
       [](MediaJob& j) {
         // Embedding is on, but without a language there is nothing to fetch, so even --write-subs
         // stays out.
         j.subtitles = Subtitles{{}, true};
       },
       {},
       {},
       {"--write-subs"}},
      {"uploader subtitles kept apart",
       MediaKind::video,
       [](MediaJob& j) {
         // With the flag off, automatic subtitles aren't asked for and nothing is embedded; the
         // languages are still joined by a comma and converted to srt.
         j.subtitles = Subtitles{{"en", "fr"}, false};
       },
       {},
       {{"--write-subs", "--sub-langs", "en,fr", "--convert-subs", "srt", "--embed-metadata"}},
       {"--write-auto-subs", "--embed-subs"}},
      {"a slow limit is at least 1K",
       MediaKind::video,
       [](MediaJob&) {},
       500,
       {{"--limit-rate", "1K"}},
       {}},
      {"a list item before the folder",
       MediaKind::audio,
       [](MediaJob& j) { j.item = 12; },
       {},
       {{"--embed-thumbnail", "--playlist-items", "12", "-P"}},
       {}},
  };
  for (const ArgsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh job for each row, so that no change reaches the next one.
    MediaJob job = plain_job(c.kind);
    c.change(job);
    // The row with a rate of 500 is below one unit of 1024 and would round down to 0; the expected
    // "1K" is the floor.
    const auto args = media_job_args(job, {"/cache", std::nullopt, c.rate});
    for (const auto& run : c.present) {
      EXPECT_TRUE(holds_in_order(args, run)) << ::testing::PrintToString(run);
    }
    for (const std::string& arg : c.absent) {
      EXPECT_EQ(std::ranges::count(args, arg), 0) << arg;
    }
  }
}

// The smallest and largest values would normally print with an exponent; the text must spell them
// out, and whole seconds carry no decimal point.
TEST(MediaJobCommandTest, SectionTimesAreShortestPlainDecimals) {
  const std::vector<std::pair<double, std::string>> cases{{0, "0"},
                                                          {65, "65"},
                                                          {90.5, "90.5"},
                                                          {0.1, "0.1"},
                                                          {1e-7, "0.0000001"},
                                                          {1e20, "100000000000000000000"},
                                                          {3599.999, "3599.999"}};
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(section_time_text(seconds), text) << seconds;
  }
}

}  // namespace
}  // namespace velmora
