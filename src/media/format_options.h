#pragma once
// From yt-dlp's description of a link (RawInfo) to what the user chooses from: a ProbeResult
// with one video choice per height tier (highest first), then an MP3 and an M4A choice; or a
// single "Original file" choice when there is neither video nor audio; or, for a listing
// (`_type` "playlist"), its first 300 openable items. Also the rules that pick the best audio
// format and the option that fits a quality word ("mp3", "audio", a height such as "720", or
// anything else for the best).
//
// Within a tier, the chosen format is the best by: codec (H.264, then AV1, VP9, HEVC, others),
// plain http(s) over streaming protocols, frame rate, having its own audio, bit rate; a tie goes
// to the later format. A video without audio is paired with the best audio of a fitting
// container. Sizes come from `filesize`, else `filesize_approx`, else bit rate × duration.
//
// Pure functions; any thread.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manager/probe_result.h"
#include "media/ytdlp_info.h"

namespace velmora {

// The result for `link` probed under `probe_id`, or one sentence for the user. `item` and the
// plain-file part stay none.
std::expected<ProbeResult, std::string> build_format_options(std::string_view link,
                                                             const RawInfo& info,
                                                             std::string probe_id);

// The best of `audio` (formats without video), only those of extension `ext` when given.
const RawFormat* pick_best_audio_format(std::span<const RawFormat* const> audio,
                                        std::optional<std::string_view> ext);

// The option a list add, batch add or subscription takes for a quality word; none when there
// are no options.
std::optional<ProbeOption> pick_option_for_quality(std::span<const ProbeOption> options,
                                                   std::string_view quality);

}  // namespace velmora
