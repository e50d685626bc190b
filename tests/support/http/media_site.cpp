/*
 * Makes short test clips with ffmpeg, writes HTML pages that play them, and reads media files back
 * with ffprobe. The constructor starts the server on one folder; each page method puts its media
 * there first and the page last, then returns the page's link. Both tools go through one helper
 * that leaves a failing exit status to its caller: making media throws, while probing gives an
 * empty answer.
 */
#include "support/http/media_site.h"

#include <fmt/format.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/http/loopback_server.h"

namespace velmora::test {
namespace {

namespace fs = std::filesystem;

// The deadline is 60 seconds from now. It throws when run_process has no result; a nonzero exit
// comes back in the status, with both outputs captured.
ProcessResult run_tool(std::string_view tool, std::vector<std::string> args) {
  Command command;
  command.program = std::string(tool);
  command.args = std::move(args);
  command.out = OutputSink::capture();
  command.err = OutputSink::capture();
  auto result = run_process(command, std::chrono::steady_clock::now() + std::chrono::seconds(60));
  if (!result) throw std::runtime_error(std::string(tool) + " did not run");
  return std::move(*result);
}

void make_media(std::vector<std::string> args) {
  // These go in front because the caller's arguments end with the output path. -nostdin keeps
  // ffmpeg off the test's input, -v error limits the text thrown below to errors, and -y lets a
  // name be published again over its old file.
  args.insert(args.begin(), {"-nostdin", "-v", "error", "-y"});
  const ProcessResult made = run_tool("ffmpeg", std::move(args));
  if (!made.status.success()) throw std::runtime_error("ffmpeg failed: " + made.err);
}

// The caller appends the output path last. The height is three quarters of the width in whole
// numbers: 160 gives 120. libx264 with yuv420p needs both even, so 162, giving 121, would make
// ffmpeg fail; multiples of 8 work.
std::vector<std::string> lavfi_sources(int seconds, int width) {
  return {"-f",
          "lavfi",
          "-i",
          fmt::format("testsrc=size={}x{}:rate=10:duration={}", width, width * 3 / 4, seconds),
          "-f",
          "lavfi",
          "-i",
          fmt::format("sine=frequency=440:duration={}", seconds),
          "-c:v",
          "libx264",
          "-pix_fmt",
          "yuv420p",
          "-c:a",
          "aac",
          "-shortest"};
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace

LoopbackMediaSite::LoopbackMediaSite() {
  // The port file goes to a second folder, so it isn't among the files served from root_.
  port_ = start_script_server("media_site.py", {"--root", root_.path().string()},
                              server_dir_.path(), process_);
}

std::string LoopbackMediaSite::url(std::string_view target) const {
  return fmt::format("http://127.0.0.1:{}/{}", port_, target);
}

// `title` and `video_tag` go in unescaped, so a title must already be valid HTML text.
void LoopbackMediaSite::publish_page(std::string_view name, std::string_view title,
                                     std::string_view video_tag) {
  write_text(root_ / (std::string(name) + ".html"),
             fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>{}</title>"
                         "</head>\n<body><h1>{}</h1>\n{}\n</body></html>\n",
                         title, title, video_tag));
}

std::string LoopbackMediaSite::video_page(std::string_view name, std::string_view title,
                                          int seconds, int width) {
  const std::string clip = std::string(name) + ".mp4";
  std::vector<std::string> args = lavfi_sources(seconds, width);
  args.push_back((root_ / clip).string());
  make_media(std::move(args));
  publish_page(name, title, fmt::format("<video controls src=\"{}\"></video>", clip));
  return url(std::string(name) + ".html");
}

std::string LoopbackMediaSite::audio_page(std::string_view name, std::string_view title,
                                          int seconds) {
  const std::string song = std::string(name) + ".m4a";
  make_media({"-f", "lavfi", "-i", fmt::format("sine=frequency=440:duration={}", seconds), "-c:a",
              "aac", (root_ / song).string()});
  // The type stands in single quotes because the codecs value inside it has double ones.
  publish_page(name, title,
               fmt::format("<audio controls><source src=\"{}\" type='audio/mp4; "
                           "codecs=\"mp4a.40.2\"'></audio>",
                           song));
  return url(std::string(name) + ".html");
}

std::string LoopbackMediaSite::hls_page(std::string_view name, std::string_view title, int seconds,
                                        std::chrono::milliseconds piece_delay) {
  const fs::path folder = root_ / (std::string(name) + "-hls");
  fs::create_directories(folder);
  // -g counts frames: 5 at the source's 10 a second is 0.5 seconds, matching -hls_time, as ffmpeg
  // cuts pieces at key frames. A list size of 0 keeps every piece in the manifest, not just the
  // latest.
  std::vector<std::string> args = lavfi_sources(seconds, 160);
  // A key frame every half second, so that every piece is one.
  for (std::string arg :
       {"-g", "5", "-f", "hls", "-hls_time", "0.5", "-hls_list_size", "0", "-hls_segment_filename"})
    args.push_back(std::move(arg));
  // This is the value of -hls_segment_filename, so it must follow that option directly; the
  // manifest comes last, as the output.
  args.push_back((folder / "piece%03d.ts").string());
  args.push_back((folder / "stream.m3u8").string());
  make_media(std::move(args));
  // Every piece is asked for with the delay in its query.
  std::string manifest = read_text(folder / "stream.m3u8");
  std::string delayed;
  std::istringstream lines(manifest);
  for (std::string line; std::getline(lines, line);) {
    // Tag lines pass unchanged; with a delay of 250 ms, piece000.ts becomes
    // piece000.ts?delay_ms=250.
    if (line.ends_with(".ts")) line += fmt::format("?delay_ms={}", piece_delay.count());
    delayed += line + "\n";
  }
  write_text(folder / "stream.m3u8", delayed);
  publish_page(name, title,
               fmt::format("<video controls><source src=\"{}-hls/stream.m3u8\" "
                           "type=\"application/x-mpegURL\"></video>",
                           name));
  return url(std::string(name) + ".html");
}

std::vector<std::string> stream_kinds(const fs::path& file) {
  // csv=p=0 drops the section name, so a line is just the kind, such as video.
  const ProcessResult probed = run_tool(
      "ffprobe",
      {"-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0", file.string()});
  std::vector<std::string> kinds;
  if (!probed.status.success()) return kinds;
  std::istringstream lines(probed.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) kinds.push_back(line);
  }
  return kinds;
}

std::optional<double> media_duration(const fs::path& file) {
  const ProcessResult probed = run_tool(
      "ffprobe",
      {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.string()});
  if (!probed.status.success()) return std::nullopt;
  try {
    // std::stod stops at the newline after the number; output with no number, such as N/A, throws
    // and ends as no duration.
    return std::stod(probed.out);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace velmora::test
