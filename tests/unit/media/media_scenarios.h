#pragma once
// What the media tests share. Scenarios of the fake yt-dlp that write real media: the fake
// makes its "site's" formats with Debian's ffmpeg from lavfi test sources (a one-second H.264
// picture, an Opus tone), fetches them into the job's folder with progress lines, merges or
// converts them with ffmpeg as yt-dlp's post-processors do, and names the finished file. Also
// ffprobe's answer for a file, the processes left in a group, the engine's set-up with short
// waits, and small checks of argument lists and folders.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"
#include "core/unicode.h"
#include "manager/add_download.h"
#include "media/media_tool_setup.h"
#include "support/fake_ytdlp.h"

namespace velmora::test {

// Adds the probed choice `option_id` into `dir`; the new download's id, 0 (and a test failure)
// when the add is refused.
inline std::uint64_t add_probed(const std::shared_ptr<Manager>& manager, const ProbeResult& probed,
                                const std::string& option_id, const std::filesystem::path& dir) {
  DownloadRequest request;
  request.probe_id = probed.probe_id;
  request.option_id = option_id;
  request.dir = dir.string();
  auto added = add_from_probe(manager, request);
  if (!added) ADD_FAILURE() << added.error().message;
  return added ? added->id : 0;
}

// The media engine's set-up with short waits. The run limit only stops a hung tool: it is
// generous, since a loaded machine running the whole suite at once can take seconds to start
// yt-dlp (a Python program) or to read a large answer.
inline MediaToolSetup quick_media_tools() {
  using namespace std::chrono_literals;
  return {.timings = {.refused_start_step = 20ms,
                      .refused_start_retry = 50ms,
                      .run_limit = 60s,
                      .cancel_check = 20ms},
          .download_site = "https://get.velmora.test/",
          .leftovers = {15, 10ms}};
}

// True when `run` stands in `args` as one piece, in order.
inline bool holds_in_order(const std::vector<std::string>& args,
                           const std::vector<std::string>& run) {
  return std::ranges::search(args, run).begin() != args.end();
}

// The names in a folder.
inline std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

// ffmpeg's arguments with the quiet, non-interactive ones in front.
inline std::vector<std::string> ffmpeg_command(std::initializer_list<std::string> args) {
  std::vector<std::string> argv{FakeYtdlp::system_tool("ffmpeg").string(), "-nostdin", "-v",
                                "error", "-y"};
  argv.insert(argv.end(), args);
  return argv;
}

// The site's formats, made by the fake in `site`.
struct SiteFormats {
  std::filesystem::path video;  // H.264 picture only, MP4
  std::filesystem::path opus;   // Opus sound only, WebM

  explicit SiteFormats(const std::filesystem::path& site)
      : video(site / "source.f137.mp4"), opus(site / "source.f251.webm") {}

  void make(FakeYtdlp& fake) const {
    fake.run(ffmpeg_command({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                             "libx264", "-pix_fmt", "yuv420p", video.string()}));
    fake.run(ffmpeg_command(
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libopus", opus.string()}));
  }
};

// What a two-part video download writes into its folder.
struct VideoFiles {
  std::filesystem::path video;
  std::filesystem::path audio;
  std::filesystem::path merged;

  VideoFiles(const std::filesystem::path& dir, std::string_view title)
      : video(dir / (std::string(title) + ".f137.mp4")),
        audio(dir / (std::string(title) + ".f251.webm")),
        merged(dir / (std::string(title) + ".mp4")) {}

  // Both formats fetched (the picture at `pace`), merged into an MP4 that keeps the Opus sound,
  // the formats deleted, the finished file named.
  void fetch_and_merge(FakeYtdlp& fake, const SiteFormats& site, DownloadPace pace = {}) const {
    fake.download(site.video, video, pace).download(site.opus, audio);
    merge(fake);
  }

  void merge(FakeYtdlp& fake) const {
    fake.postprocess("Merger")
        .run(ffmpeg_command({"-i", video.string(), "-i", audio.string(), "-map", "0:v", "-map",
                             "1:a", "-c", "copy", merged.string()}))
        .remove(video)
        .remove(audio)
        .finished_file(merged);
  }
};

// What an MP3 download writes into its folder.
struct AudioFiles {
  std::filesystem::path fetched;
  std::filesystem::path mp3;

  AudioFiles(const std::filesystem::path& dir, std::string_view title)
      : fetched(dir / (std::string(title) + ".f251.webm")),
        mp3(dir / (std::string(title) + ".mp3")) {}

  // The Opus format fetched, converted to MP3 at 192 kbit/s, deleted, the MP3 named.
  void fetch_and_convert(FakeYtdlp& fake, const SiteFormats& site) const {
    fake.download(site.opus, fetched)
        .postprocess("ExtractAudio")
        .run(ffmpeg_command(
            {"-i", fetched.string(), "-c:a", "libmp3lame", "-b:a", "192k", mp3.string()}))
        .remove(fetched)
        .finished_file(mp3);
  }
};

// The live processes of a process group, by their command names (zombies left out).
inline std::vector<std::string> group_members(pid_t pgid) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string id = entry.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = read_proc_file(entry.path() / "stat");
    const std::size_t open = stat.find('(');
    const std::size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // After the name: state, parent, process group.
    char state = 0;
    long parent = 0;
    long group = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) != 3)
      continue;
    if (group == pgid && state != 'Z') names.push_back(stat.substr(open + 1, close - open - 1));
  }
  return names;
}

// ffprobe's codec names of the file's streams of one kind ("a" or "v"), first stream first.
inline std::vector<std::string> probe_codecs(const std::filesystem::path& file,
                                             std::string_view kind) {
  Command command;
  command.program = FakeYtdlp::system_tool("ffprobe");
  command.args = {
      "-v",  "error",   "-select_streams", std::string(kind), "-show_entries", "stream=codec_name",
      "-of", "csv=p=0", file.string()};
  command.out = OutputSink::capture();
  auto result = run_process(command);
  if (!result || !result->status.success()) return {"ffprobe failed"};
  std::vector<std::string> codecs;
  for (std::string_view piece : unicode::split_white_space(result->out))
    codecs.emplace_back(piece);
  return codecs;
}

}  // namespace velmora::test
