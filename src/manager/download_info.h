#pragma once
// DownloadInfo: everything shown and kept about one download apart from how
// it is carried out (that is the Job). One JSON form serves the store's
// `info` column, the `download-update` event, command replies and the pipe's
// status: 28 keys in a fixed order, every key always written, empty optional
// values as null. The reader takes keys in any order, skips unknown ones and
// refuses a repeated key, a missing required key, a null where none is
// allowed, a value of the wrong type or width and an unknown state name.
// Plain data; the Manager copies it whole when it leaves its lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/writer.h"
#include "engine/segment.h"
#include "settings/settings.h"

namespace velmora {

// Kept in memory as one byte in this order; JSON carries the name.
enum class DownloadState : std::uint8_t {
  queued,
  downloading,
  merging,
  converting,
  finishing,
  paused,
  done,
  error,
  cancelled,
};

std::string_view download_state_name(DownloadState state);
std::optional<DownloadState> download_state_from_name(std::string_view name);
// downloading, merging, converting, finishing: a job is running.
bool is_active(DownloadState state);
// queued, paused, error: the states in which a link may be refreshed.
bool is_stopped(DownloadState state);

struct LogLine {
  std::uint64_t at = 0;  // Unix milliseconds
  std::string text;
  friend bool operator==(const LogLine&, const LogLine&) = default;
};

struct DownloadInfo {
  static constexpr std::size_t max_log_lines = 100;

  std::uint64_t id = 0;
  std::string title;
  std::string url;  // the link as the user gave it, not the address fetched
  std::string label;
  std::string ext;
  std::string dir;  // the folder text of the request; empty when chosen automatically
  DownloadState state = DownloadState::queued;
  std::optional<double> progress;  // 0 to 1
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<double> speed;       // bytes per second
  std::optional<std::uint64_t> eta;  // seconds
  std::uint32_t part = 1;
  std::uint32_t parts = 1;
  std::optional<std::string> file;
  std::optional<std::string> error;
  std::optional<std::string> warning;
  std::string engine;  // "file" or "media"
  std::optional<std::vector<Segment>> segments;
  std::optional<std::uint32_t> connections;
  std::uint64_t created_at = 0;
  std::int64_t queue_pos = 0;
  std::optional<std::uint64_t> finished_at;
  std::optional<std::string> page_url;
  std::vector<LogLine> log;  // oldest first, newest 100
  std::string category;
  std::string queue{main_queue_id};
  std::uint64_t speed_limit_kbps = 0;

  friend bool operator==(const DownloadInfo&, const DownloadInfo&) = default;
};

// Adds a line to the download's own log, dropping the oldest beyond 100.
void push_log_line(DownloadInfo& info, std::uint64_t at, std::string text);

std::string write_info_json(const DownloadInfo& info);
void write_json(json::Writer& w, const DownloadInfo& info);

std::expected<DownloadInfo, json::Error> read_download_info(std::string_view text);
json::Status read(const json::Value& v, DownloadInfo& out);
json::Status read(json::Cursor& cursor, DownloadInfo& out);
json::Status read(const json::Value& v, DownloadState& out);
json::Status read(json::Cursor& cursor, DownloadState& out);
json::Status read(const json::Value& v, LogLine& out);
json::Status read(json::Cursor& cursor, LogLine& out);
void write_json(json::Writer& w, const LogLine& line);

}  // namespace velmora
