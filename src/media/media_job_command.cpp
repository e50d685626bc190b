/*
 * Grows one vector of arguments from front to back: media_job_args appends in order and calls
 * helpers that leave the vector alone when the job's kind or options ask for nothing. An option
 * and its value are separate elements, with no quoting added. The markers and fields written here
 * are read back by progress_lines.cpp, so a change on one side needs the same change on the other.
 */
#include "media/media_job_command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "media/sidecar_command.h"
#include "settings/output_name_template.h"

namespace velmora {
namespace {

constexpr std::string_view file_template = "%(title).150B.%(ext)s";
constexpr std::string_view ext_ending = ".%(ext)s";

void add(std::vector<std::string>& args, std::initializer_list<std::string_view> more) {
  for (std::string_view arg : more)
    args.emplace_back(arg);
}

void add_subtitle_args(std::vector<std::string>& args, const MediaJob& job) {
  if (!job.subtitles || job.subtitles->langs.empty() || job.kind != MediaKind::video) return;
  const std::vector<std::string>& langs = job.subtitles->langs;
  args.emplace_back("--write-subs");
  // Languages ending in "-orig" are automatic captions, which yt-dlp writes only when asked;
  // without one in the list, just the uploaded subtitles are requested.
  if (std::ranges::any_of(langs, [](const std::string& lang) { return lang.ends_with("-orig"); }))
    args.emplace_back("--write-auto-subs");
  add(args, {"--sub-langs", fmt::format("{}", fmt::join(langs, ",")), "--convert-subs", "srt"});
  if (job.subtitles->embed) args.emplace_back("--embed-subs");
}

void add_kind_args(std::vector<std::string>& args, const MediaJob& job) {
  if (job.kind == MediaKind::video || job.kind == MediaKind::audio)
    args.emplace_back("--embed-metadata");
  if (job.kind == MediaKind::audio) {
    add(args, {"-x", "--audio-format", job.ext});
    if (job.ext == "mp3") add(args, {"--audio-quality", fmt::format("{}K", job.mp3_bitrate)});
    args.emplace_back("--embed-thumbnail");
  }
  if (job.kind == MediaKind::video && job.part_sizes.size() >= 2)
    add(args, {"--merge-output-format", job.ext});
}

// `from` must not be empty. The search goes on behind the inserted text because `to` may itself
// contain `from`, as the section suffix does; starting again at `at` would never end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string section_time_text(double seconds) {
  // The shortest fixed form of the largest double has 309 digits.
  std::array<char, 400> buffer{};
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds,
                                     std::chars_format::fixed);
  return {buffer.data(), written.ptr};
}

std::string media_output_template(const MediaJob& job) {
  std::string name;
  switch (job.kind) {
    case MediaKind::file:
      name = file_template;
      break;
    case MediaKind::audio:
      name = to_ytdlp_template(job.name_template.value_or(""), "");
      break;
    case MediaKind::video:
      name = to_ytdlp_template(job.name_template.value_or(""), job.label);
      break;
  }
  if (job.number) name = fmt::format("{:02} - {}", *job.number, name);
  if (job.section) {
    const std::string suffix = fmt::format(" [{}-{}]", format_duration(job.section->start),
                                           format_duration(job.section->end));
    name = replace_all(std::move(name), ext_ending, suffix + std::string(ext_ending));
  }
  return name;
}

std::vector<std::string> media_job_args(const MediaJob& job, const MediaRunArgs& run) {
  std::vector<std::string> args;
  if (job.referer) add(args, {"--referer", *job.referer});
  if (run.cookie_file) add(args, {"--cookies", run.cookie_file->string()});
  std::ranges::move(build_ytdlp_common_args(run.cache_dir), std::back_inserter(args));
  // --quiet would hide the progress, so --progress brings it back, and --newline gives each report
  // a line of its own for the line reader. --print can imply a simulated run, which --no-simulate
  // rules out.
  add(args, {"--newline", "--quiet", "--progress", "--no-simulate", "--no-mtime", "--continue",
             "--concurrent-fragments", "8"});
  // The trailing "j" writes JSON, so a quote or line break in a file name is escaped and the
  // report stays on one line.
  add(args, {"--progress-template",
             "download:VLDL %(progress.{status,downloaded_bytes,total_bytes,"
             "total_bytes_estimate,speed,eta,filename})j",
             "--progress-template", "postprocess:VLPP %(progress.{status,postprocessor})j",
             "--print", "after_move:VLFILE %(filepath)j"});
  add(args, {"-f", job.selector, "-o", media_output_template(job)});
  if (job.section) {
    // The asterisk marks a time range instead of a chapter pattern: 65 to 90.5 gives "*65-90.5".
    add(args, {"--download-sections", fmt::format("*{}-{}", section_time_text(job.section->start),
                                                  section_time_text(job.section->end))});
    if (job.section->exact) args.emplace_back("--force-keyframes-at-cuts");
  }
  add_subtitle_args(args, job);
  if (run.rate) {
    // Whole KiB, rounded down: 1500000 gives "1464K". Less than 1024 would round to 0, so 1 is the
    // least.
    add(args, {"--limit-rate", fmt::format("{}K", std::max<std::uint64_t>(*run.rate / 1024, 1))});
  }
  add_kind_args(args, job);
  if (job.item) add(args, {"--playlist-items", std::to_string(*job.item)});
  // "--" ends the options, so a link beginning with a dash is still read as a link.
  add(args, {"-P", job.work_dir.value_or(job.dir).string(), "--", job.url});
  return args;
}

}  // namespace velmora
