/*
 * Keeps the running figures of a download in a FileTally, fed one line at a time.
 * handle_output_line picks the path by marker: a download line updates the tally and may send a
 * progress report, a post-processing line may send a phase and hold later progress back, a file
 * line sets the final path, and unmarked error output goes to the tail. Lines must come in the
 * order yt-dlp printed them, since a changed file name is what moves the tally to the next part.
 */
#include "media/progress_lines.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/json/parser.h"
#include "core/json/record_reader.h"

namespace velmora {
namespace {

constexpr std::uint64_t largest_count = std::numeric_limits<std::uint64_t>::max();

// Compares with the room left instead of adding first, because an unsigned sum would wrap: with 5
// left, adding 10 gives the largest count.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > largest_count - a ? largest_count : a + b;
}

std::optional<std::uint64_t> count_of(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  return count_from_float(*value);
}

// Parses `text` as exactly one JSON value; a key given twice anywhere fails.
std::optional<json::Value> parse_marked(std::string_view text) {
  json::ParseOptions options;
  options.duplicates = json::DuplicateKeys::refuse;
  auto value = json::parse(text, options);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// The positional form must give every field.
bool fits(const json::Value& value, std::size_t fields) {
  return !value.is_array() || value.as_array().size() == fields;
}

// The order of these calls is the order of the values in the array form, and their number must
// match the 7 that read_download_line passes.
json::Status read(const json::Value& v, DlLine& out) {
  json::RecordReader r("struct DlLine");
  r.optional("status", out.status)
      .optional("downloaded_bytes", out.downloaded_bytes)
      .optional("total_bytes", out.total_bytes)
      .optional("total_bytes_estimate", out.total_bytes_estimate)
      .optional("speed", out.speed)
      .optional("eta", out.eta)
      .optional("filename", out.filename)
      .allow_positional();
  return r.read(v);
}

json::Status read(const json::Value& v, PpLine& out) {
  json::RecordReader r("struct PpLine");
  r.optional("status", out.status).optional("postprocessor", out.postprocessor).allow_positional();
  return r.read(v);
}

template <class Line>
std::optional<Line> read_line(std::string_view json_text, std::size_t fields) {
  auto value = parse_marked(json_text);
  if (!value || !fits(*value, fields)) return std::nullopt;
  Line line;
  if (!read(*value, line)) return std::nullopt;
  return line;
}

MediaPhase phase_of(const std::optional<std::string>& postprocessor) {
  if (postprocessor == "Merger") return MediaPhase::merging;
  if (postprocessor == "ExtractAudio") return MediaPhase::converting;
  return MediaPhase::finishing;
}

void send_progress(FileTally& tally, FileTally::TimePoint now, const ProgressSink& report) {
  tally.last_report = now;
  report(tally.progress());
}

bool begins_new_file(const FileTally& tally, const DlLine& line) {
  return line.filename && line.filename != tally.current_name;
}

void handle_download_line(FileTally& tally, MediaJob& job, const DlLine& line,
                          FileTally::TimePoint now, const ProgressSink& report) {
  if (line.filename) {
    const std::filesystem::path file(*line.filename);
    if (std::ranges::find(job.temp_files, file) == job.temp_files.end())
      job.temp_files.push_back(file);
  }
  // Has to run before apply_download_line, which stores the new name and so removes the difference
  // tested here.
  if (begins_new_file(tally, line)) tally.in_phase = false;
  apply_download_line(tally, line);
  if (tally.in_phase) return;
  // With the last report at 1000 ms, a line at 1150 ms sends nothing and one at 1200 ms is due.
  // The first test rejects a `now` before the last report.
  const bool due = now >= tally.last_report && now - tally.last_report >= progress_report_interval;
  if (line.status == "finished" || due) send_progress(tally, now, report);
}

void handle_postprocess_line(FileTally& tally, const PpLine& line, const ProgressSink& report) {
  if (line.status != "started") return;
  tally.in_phase = true;
  report(phase_of(line.postprocessor));
}

void keep_error_line(FileTally& tally, std::string text) {
  tally.error_tail.push_back(std::move(text));
  if (tally.error_tail.size() > error_tail_lines) tally.error_tail.pop_front();
}

}  // namespace

std::optional<DlLine> read_download_line(std::string_view json_text) {
  return read_line<DlLine>(json_text, 7);
}

std::optional<PpLine> read_postprocess_line(std::string_view json_text) {
  return read_line<PpLine>(json_text, 2);
}

std::optional<std::string> read_file_line(std::string_view json_text) {
  auto value = parse_marked(json_text);
  if (!value || !value->is_string()) return std::nullopt;
  return value->as_string();
}

std::uint64_t count_from_float(double value) {
  // Written as a negation so that NaN, for which the comparison is false, also gives 0.
  if (!(value > 0)) return 0;
  // 2^64 as a double: anything at or above it does not fit.
  if (value >= 18446744073709551616.0) return largest_count;
  return static_cast<std::uint64_t>(value);
}

// At least one part is planned, so index 0 is valid from the start. `reported` takes its size from
// `planned`, which must therefore be declared first. `last_report` lies one interval back, which
// makes the very first progress line due.
FileTally::FileTally(const std::vector<std::optional<std::uint64_t>>& part_sizes, TimePoint start)
    : planned(part_sizes.empty() ? std::vector<std::optional<std::uint64_t>>{std::nullopt}
                                 : part_sizes),
      reported(planned.size()),
      last_report(start - progress_report_interval) {}

MediaTransfer FileTally::progress() const {
  MediaTransfer transfer;
  std::uint64_t sum = 0;
  bool all_known = true;
  for (std::size_t i = 0; i < planned.size(); ++i) {
    // yt-dlp's figure wins over the plan, and one part without either leaves the total unknown.
    // Planned 100 and 30 with 110 reported for the first gives 140.
    const std::optional<std::uint64_t> size = reported[i] ? reported[i] : planned[i];
    if (!size) {
      all_known = false;
      break;
    }
    sum = saturating_add(sum, *size);
  }
  if (all_known) transfer.total = sum;
  transfer.downloaded = saturating_add(earlier_done, current_done);
  transfer.speed = speed;
  transfer.eta = eta;
  constexpr std::size_t widest = std::numeric_limits<std::uint32_t>::max();
  transfer.part = static_cast<std::uint32_t>(std::min(part_index + 1, widest));
  transfer.parts = static_cast<std::uint32_t>(std::min(planned.size(), widest));
  return transfer;
}

std::string FileTally::error_text() const {
  std::string text;
  for (const std::string& line : error_tail) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void apply_download_line(FileTally& tally, const DlLine& line) {
  if (line.filename) {
    if (!tally.current_name) {
      tally.current_name = line.filename;
    } else if (*line.filename != *tally.current_name) {
      // With files of 110 and 30 bytes, the second name moves 110 into `earlier_done` and sets
      // `current_done` to 0; once 10 bytes of it are there, progress gives 120 in part 2.
      tally.earlier_done = saturating_add(tally.earlier_done, tally.current_done);
      tally.current_done = 0;
      ++tally.part_index;
      if (tally.part_index >= tally.planned.size()) {
        tally.planned.emplace_back();
        tally.reported.emplace_back();
      }
      tally.current_name = line.filename;
    }
  }
  // An exact total goes before an estimate; a line with neither leaves the earlier figure
  // standing.
  if (line.total_bytes) {
    tally.reported[tally.part_index] = count_from_float(*line.total_bytes);
  } else if (line.total_bytes_estimate) {
    tally.reported[tally.part_index] = count_from_float(*line.total_bytes_estimate);
  }
  if (line.downloaded_bytes) tally.current_done = count_from_float(*line.downloaded_bytes);
  // Unlike the sizes, speed and remaining time are replaced even by none, so an old value does not
  // linger.
  tally.speed = line.speed;
  tally.eta = count_of(line.eta);
}

void handle_output_line(FileTally& tally, MediaJob& job, const OutputLine& line,
                        FileTally::TimePoint now, const ProgressSink& report) {
  const std::string_view text = line.text;
  // The marker is tested before the stream, so a marked line counts from either output.
  if (text.starts_with(download_marker)) {
    if (auto parsed = read_download_line(text.substr(download_marker.size())))
      handle_download_line(tally, job, *parsed, now, report);
  } else if (text.starts_with(postprocess_marker)) {
    if (auto parsed = read_postprocess_line(text.substr(postprocess_marker.size())))
      handle_postprocess_line(tally, *parsed, report);
  } else if (text.starts_with(file_marker)) {
    const auto path = read_file_line(text.substr(file_marker.size()));
    // The newest file line decides: one that does not read clears an earlier path.
    tally.final_file = path ? std::optional<std::filesystem::path>(*path) : std::nullopt;
  } else if (line.from_stderr) {
    keep_error_line(tally, line.text);
  }
}

}  // namespace velmora
