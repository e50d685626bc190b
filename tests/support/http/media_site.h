#pragma once
// A loopback web site of media pages (media_site.py) for the tests that run Debian's real
// yt-dlp and ffmpeg: each page is an HTML document whose only media is an HTML5 <video> or
// <audio>, as yt-dlp's generic extractor finds it. The media are made at test time with ffmpeg from
// lavfi test sources, small and short: an MP4 clip (H.264 picture and AAC sound) played directly,
// or an HLS stream (a manifest and MPEG-TS pieces) whose pieces may be served late, so that a
// download can be stopped half way. Throws std::runtime_error when the server or ffmpeg fails.
// For one test thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

class LoopbackMediaSite {
 public:
  LoopbackMediaSite();

  // "http://127.0.0.1:<port>/" followed by `target`.
  std::string url(std::string_view target) const;

  // Publishes the page `<name>.html` titled `title` that plays an MP4 clip of `seconds` seconds
  // (its picture `width` pixels wide, so that two clips tell apart); its link.
  std::string video_page(std::string_view name, std::string_view title, int seconds = 1,
                         int width = 160);

  // Publishes the page `<name>.html` titled `title` whose <audio> plays an M4A file (AAC) of
  // `seconds` seconds, its type and codec given, so that yt-dlp offers it as sound alone; its
  // link.
  std::string audio_page(std::string_view name, std::string_view title, int seconds = 1);

  // Publishes the page `<name>.html` titled `title` that plays an HLS stream of `seconds`
  // seconds in half-second pieces, each piece answered `piece_delay` late; its link.
  std::string hls_page(std::string_view name, std::string_view title, int seconds,
                       std::chrono::milliseconds piece_delay);

  const std::filesystem::path& root() const { return root_.path(); }

 private:
  void publish_page(std::string_view name, std::string_view title, std::string_view video_tag);

  TempFolder root_;
  TempFolder server_dir_;
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
};

// The kinds of streams ffprobe finds in a file ("video", "audio"), in file order; empty when
// ffprobe can't read it.
std::vector<std::string> stream_kinds(const std::filesystem::path& file);

// The file's duration in seconds as ffprobe reads it; none when it can't.
std::optional<double> media_duration(const std::filesystem::path& file);

}  // namespace velmora::test
