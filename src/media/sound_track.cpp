/*
 * Checks a file's audio with ffprobe and, when the verdict asks for it, has ffmpeg rewrite the
 * sound. `check_sound_track` drives it: the codec lines and the extension go to
 * `classify_mp4_audio`, and only an `AudioNeedsFix` leads on to `repair`. The original is replaced
 * by a rename as the last step, so an earlier failure leaves it untouched and only adds the reason
 * to the warning.
 */
#include "media/sound_track.h"

#include <fmt/format.h>
#include <unistd.h>

#include <system_error>

#include "core/unicode.h"
#include "media/tool_run.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view temporary_marker = ".vlaudio.";

// The lines of decoded tool output, each trimmed (which drops a carriage return before its
// line feed), blank ones left out.
std::vector<std::string> non_blank_lines(std::string_view output) {
  // `rest` and `line` are views into this decoded copy, so the lines are stored as strings of
  // their own before it goes away.
  const std::string text = unicode::decode_utf8_lossy(output);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = unicode::trim_white_space(rest.substr(0, end));
    if (!line.empty()) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

// The file name split at its last dot, when that dot is not its first character.
struct NameParts {
  std::string stem;
  std::optional<std::string> ext;
};

// "a.b.mp4" gives "a.b" and "mp4"; ".hidden" gives the whole name and no extension; "clip." gives
// "clip" and an empty extension, which `utf8_or` later treats like a missing one.
NameParts split_name(const fs::path& file) {
  const std::string name = file.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string utf8_or(std::string text, std::string_view fallback) {
  if (text.empty() || !unicode::is_valid_utf8(text)) return std::string(fallback);
  return text;
}

std::string start_error_text(const ToolStartError& error) {
  return error.refusal ? *error.refusal : error.process.message();
}

void delete_quietly(const fs::path& file) {
  ::unlink(file.c_str());
}

// Re-encodes the sound of `file` to AAC; why it failed, or none.
std::optional<std::string> repair(const fs::path& file) {
  // The temporary file lies in the same folder, which keeps the rename below within one file
  // system, where it can replace the original in one step.
  const fs::path temporary = repair_temporary_path(file);
  // `-c copy` covers all mapped streams and the later `-c:a aac` overrides it for audio alone.
  // `-y` lets a leftover temporary file be overwritten instead of stopping ffmpeg with a question.
  auto ran = run_tool_once(
      "ffmpeg", {"-y", "-v", "error", "-i", file.string(), "-map", "0", "-c", "copy", "-c:a", "aac",
                 "-b:a", "192k", "-movflags", "+faststart", temporary.string()});
  if (!ran) return start_error_text(ran.error());
  if (!ran->status.success()) {
    delete_quietly(temporary);
    return repair_failure_detail(ran->err);
  }
  std::error_code error;
  fs::rename(temporary, file, error);
  if (error) {
    delete_quietly(temporary);
    return error.message();
  }
  return std::nullopt;
}

}  // namespace

AudioCheck classify_mp4_audio(std::string_view ext, const std::vector<std::string>& codecs) {
  // Missing sound is tested before the extension, so a file of any container gets that warning.
  if (codecs.empty()) return AudioMissing{};
  if (!unicode::equals_ignore_ascii_case(ext, "mp4")) return AudioFine{};
  // Only the first stream decides: "aac", "opus" is fine, while "opus", "aac" needs the fix.
  const std::string& first = codecs.front();
  if (first == "aac" || first == "mp3") return AudioFine{};
  return AudioNeedsFix{first};
}

std::vector<std::string> read_codec_lines(std::string_view output) {
  return non_blank_lines(output);
}

std::string file_extension(const fs::path& file) {
  return utf8_or(split_name(file).ext.value_or(""), "");
}

fs::path repair_temporary_path(const fs::path& file) {
  NameParts parts = split_name(file);
  const std::string stem = utf8_or(std::move(parts.stem), "video");
  const std::string ext = utf8_or(parts.ext.value_or(""), "mp4");
  // "clip.mkv" becomes "clip.vlaudio.mkv". The extension stays last because ffmpeg chooses the
  // output container by it.
  return file.parent_path() / fmt::format("{}{}{}", stem, temporary_marker, ext);
}

std::string repair_failure_detail(std::string_view error_output) {
  std::vector<std::string> lines = non_blank_lines(error_output);
  if (lines.empty()) return "ffmpeg failed";
  return std::move(lines.back());
}

std::string repair_warning(std::string_view codec, std::string_view detail) {
  return fmt::format("The {} sound may not play in some players ({}).", codec, detail);
}

std::optional<std::string> check_sound_track(const fs::path& file, const ProgressSink& report) {
  auto probed = run_tool_once("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries",
                                          "stream=codec_name", "-of", "csv=p=0", file.string()});
  // A probe that failed must return here: its output could be empty, which would otherwise be read
  // as a file without sound.
  if (!probed || !probed->status.success()) return std::nullopt;
  const AudioCheck check = classify_mp4_audio(file_extension(file), read_codec_lines(probed->out));
  if (std::holds_alternative<AudioMissing>(check)) return std::string(no_sound_warning);
  // `fix` points into `check`, which therefore has to outlive the warning built at the end.
  const auto* fix = std::get_if<AudioNeedsFix>(&check);
  if (!fix) return std::nullopt;
  report(MediaPhase::converting);
  const std::optional<std::string> failed = repair(file);
  if (!failed) return std::nullopt;
  return repair_warning(fix->codec, *failed);
}

}  // namespace velmora
