#pragma once
// The subtitle tracks a probe offers: one choice per language key of the uploader's subtitles
// (but not the live chat) and one per automatic caption whose key ends in "-orig" (the
// original-language track; its code keeps the ending, which tells yt-dlp it is automatic).
// A track's name is the first name its tracks give, else the key; an automatic caption takes
// the name of the uploader's track of the same language when there is one, and is shown as
// "<name> (automatic)". The uploader's tracks come first, sorted by their names lower-cased
// (full Unicode), then the automatic ones sorted by their names as they stand.
//
// Pure; any thread.

#include <vector>

#include "manager/probe_result.h"
#include "media/ytdlp_info.h"

namespace velmora {

std::vector<SubtitleOption> collect_subtitles(const RawInfo& info);

}  // namespace velmora
