#pragma once
// The yt-dlp updater as an application state: commands know it as `updater`.

#include "commands/app_states.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

template <>
inline constexpr std::string_view app_state_name<YtdlpUpdater> = "updater";

}  // namespace velmora
