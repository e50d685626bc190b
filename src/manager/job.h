#pragma once
// Job: how one download is carried out, as opposed to DownloadInfo, which
// says what the user sees. A `file` job is an HTTP download run by the
// program's own engine (target folder, file name and the engine's FetchJob);
// a `media` job is run by yt-dlp and ffmpeg (MediaJob). The stored JSON is one
// object tagged by `type`, with the variant's fields beside it, snake_case
// keys in a fixed order and every key always written (null when empty).
// Writing fails only when a path is not valid UTF-8. Plain data.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "engine/fetch_job.h"

namespace velmora {

enum class MediaKind : std::uint8_t { video, audio, file };

std::string_view media_kind_name(MediaKind kind);
void write_media_kind(json::Writer& w, MediaKind kind);
json::Status read(const json::Value& v, MediaKind& out);
json::Status read(json::Cursor& cursor, MediaKind& out);

struct Subtitles {
  std::vector<std::string> langs;  // automatic-caption keys end in "-orig"
  bool embed = false;              // true: inside the video; false: separate SRT files
  friend bool operator==(const Subtitles&, const Subtitles&) = default;
};

// The part of the media to cut out, in seconds from the beginning.
struct Section {
  double start = 0;
  double end = 0;
  bool exact = false;  // cut exactly at the times rather than at key frames
  friend bool operator==(const Section&, const Section&) = default;
};

json::Status read(const json::Value& v, Subtitles& out);
json::Status read(json::Cursor& cursor, Subtitles& out);
void write_json(json::Writer& w, const Subtitles& s);
json::Status read(const json::Value& v, Section& out);
json::Status read(json::Cursor& cursor, Section& out);
void write_json(json::Writer& w, const Section& s);

struct MediaJob {
  std::string url;
  std::optional<std::uint32_t> item;  // entry of a list to fetch
  MediaKind kind = MediaKind::video;
  std::string label;
  std::string ext;
  std::string selector;
  std::vector<std::optional<std::uint64_t>> part_sizes;
  std::uint32_t mp3_bitrate = 192;
  std::filesystem::path dir;
  std::vector<std::filesystem::path> temp_files;  // first seen order, no repeats
  std::optional<std::string> referer;
  std::optional<std::string> name_template;
  std::optional<Subtitles> subtitles;
  std::optional<Section> section;
  std::optional<std::uint32_t> number;
  // The job's own folder inside `dir`, made before its first run and kept for its whole life:
  // yt-dlp writes only there, so it never meets another download's files, and the finished file
  // is moved from there into `dir` under a free name. None: yt-dlp writes into `dir` itself.
  std::optional<std::filesystem::path> work_dir;
  friend bool operator==(const MediaJob&, const MediaJob&) = default;
};

struct FileJob {
  std::filesystem::path dir;
  std::string file_name;
  FetchJob engine;
  friend bool operator==(const FileJob&, const FileJob&) = default;
};

using Job = std::variant<FileJob, MediaJob>;

// "file" or "media".
std::string_view job_type_name(const Job& job);

std::expected<std::string, json::Error> write_job(const Job& job);
std::expected<Job, json::Error> read_job(std::string_view text);
json::Status read(const json::Value& v, Job& out);
json::Status read(json::Cursor& cursor, Job& out);

}  // namespace velmora
