#pragma once
// The check of a finished video's sound track. ffprobe lists the file's audio streams: a file
// without any gets a warning; an MP4 file whose first audio stream is neither AAC nor MP3 (many
// players can't play Opus or Vorbis inside MP4) gets its sound re-encoded to AAC by ffmpeg,
// every other stream copied, through a temporary file "<stem>.vlaudio.<ext>" beside it that
// then takes the file's place. A repair that fails leaves the file as yt-dlp made it and gives
// a warning; a missing or failing ffprobe gives none. Nothing here fails the download.
//
// The tools run to their end without a time limit (re-encoding a long film takes a while) and
// are not recorded on the job's control: a pause during the check lets it finish.
//
// Blocks its calling thread; any thread; holds no lock.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "manager/media_engine.h"
#include "media/progress_lines.h"

namespace velmora {

inline constexpr std::string_view no_sound_warning =
    "No sound: the site didn't provide an audio track for this quality.";

struct AudioFine {};
struct AudioMissing {};
struct AudioNeedsFix {
  std::string codec;
};
using AudioCheck = std::variant<AudioFine, AudioMissing, AudioNeedsFix>;

// The verdict for a file of extension `ext` (empty when none) with these audio codecs, first
// stream first. Only "mp4" (in any case) is looked at; codec names are compared exactly.
AudioCheck classify_mp4_audio(std::string_view ext, const std::vector<std::string>& codecs);

// The codec names in ffprobe's output: one per line, trimmed, blank lines left out.
std::vector<std::string> read_codec_lines(std::string_view output);

// The extension after the last dot of the file name (a leading dot does not count); empty
// when there is none or it is not UTF-8.
std::string file_extension(const std::filesystem::path& file);

// "<stem>.vlaudio.<ext>" in the file's folder; "video" and "mp4" stand in for a missing stem or
// extension.
std::filesystem::path repair_temporary_path(const std::filesystem::path& file);

// Why a repair failed, from ffmpeg's error output: its last line, trimmed, or "ffmpeg failed".
std::string repair_failure_detail(std::string_view error_output);

// "The <codec> sound may not play in some players (<detail>)."
std::string repair_warning(std::string_view codec, std::string_view detail);

// The whole check of `file`; reports the converting phase when it starts a repair.
std::optional<std::string> check_sound_track(const std::filesystem::path& file,
                                             const ProgressSink& report);

}  // namespace velmora
