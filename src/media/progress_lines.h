#pragma once
// yt-dlp's output during a media job, one line at a time. yt-dlp is told to print three kinds
// of marked lines; the marker stands at the very start of the line, case counts, and the rest
// is exactly one JSON value (white space may follow):
//
//   "VLDL "   a DlLine: the progress of the file being downloaded
//   "VLPP "   a PpLine: a post-processor changed its state
//   "VLFILE " a JSON string: the path of the finished file
//
// A marked line that does not read (cut short, a key given twice, a value of another type) is
// dropped. Other lines of the error stream make up the error tail (the newest 200), from which
// a failure's sentence is taken; other lines of the output stream are dropped.
//
// The FileTally turns yt-dlp's figures for one file at a time into one progress for the whole
// download: each new file name begins the next part (the planned sizes, from the job's
// `part_sizes`, give the total until yt-dlp reports sizes of its own), the bytes of earlier
// parts add up, and a name not planned for adds a part of unknown size. Every new file name is
// appended to the job's `temp_files`. Progress is reported at most once per 200 ms, except that
// the "finished" line of a file is reported at once; a post-processor's start is reported as a
// phase at once (merging for "Merger", converting for "ExtractAudio", finishing for any other).
// Once a phase has begun, progress is held back until a new file begins, so a late line of a
// file already fetched does not put a merging download back into "downloading".
//
// Sizes, byte counts and seconds arrive as floats: they are cut toward zero, a negative value
// counts as 0 and one beyond 64 bits as the largest count; sums stop at the largest count.
//
// A tally belongs to one run's thread; these functions hold no lock (the report callback takes
// the Manager's).

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/job.h"
#include "manager/media_engine.h"

namespace velmora {

inline constexpr std::string_view download_marker = "VLDL ";
inline constexpr std::string_view postprocess_marker = "VLPP ";
inline constexpr std::string_view file_marker = "VLFILE ";

inline constexpr std::size_t error_tail_lines = 200;
inline constexpr std::chrono::milliseconds progress_report_interval{200};

// One line as read from yt-dlp: UTF-8 (invalid bytes replaced), no trailing CR or LF.
struct OutputLine {
  bool from_stderr = false;
  std::string text;
};

struct DlLine {
  std::optional<std::string> status;
  std::optional<double> downloaded_bytes;
  std::optional<double> total_bytes;
  std::optional<double> total_bytes_estimate;
  std::optional<double> speed;
  std::optional<double> eta;
  std::optional<std::string> filename;
};

struct PpLine {
  std::optional<std::string> status;
  std::optional<std::string> postprocessor;
};

// The rest of a marked line read as its record; none when it does not read. A DlLine may also
// be given as an array of its seven values in order, a PpLine as an array of its two.
std::optional<DlLine> read_download_line(std::string_view json_text);
std::optional<PpLine> read_postprocess_line(std::string_view json_text);
std::optional<std::string> read_file_line(std::string_view json_text);

// A float as a count: cut toward zero, negative (or not a number) 0, too large the maximum.
std::uint64_t count_from_float(double value);

using ProgressSink = std::function<void(const MediaProgress&)>;

struct FileTally {
  using TimePoint = std::chrono::steady_clock::time_point;

  // `part_sizes` of the job (one unknown size when empty); `start`: when yt-dlp started.
  FileTally(const std::vector<std::optional<std::uint64_t>>& part_sizes, TimePoint start);

  std::vector<std::optional<std::uint64_t>> planned;   // by position
  std::vector<std::optional<std::uint64_t>> reported;  // by position, as yt-dlp gave them
  std::size_t part_index = 0;
  std::optional<std::string> current_name;
  std::uint64_t current_done = 0;
  std::uint64_t earlier_done = 0;  // bytes of the earlier parts
  std::optional<double> speed;
  std::optional<std::uint64_t> eta;
  TimePoint last_report;
  // A phase began and no new file since: progress is held back.
  bool in_phase = false;
  std::optional<std::filesystem::path> final_file;
  std::deque<std::string> error_tail;  // oldest first

  // The progress report as the tally stands.
  MediaTransfer progress() const;
  // The error tail joined with line feeds.
  std::string error_text() const;
};

void apply_download_line(FileTally& tally, const DlLine& line);

// Handles one line read at `now`: updates the tally, may append to `job.temp_files` and sends
// reports through `report`.
void handle_output_line(FileTally& tally, MediaJob& job, const OutputLine& line,
                        FileTally::TimePoint now, const ProgressSink& report);

}  // namespace velmora
