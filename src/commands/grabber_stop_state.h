#pragma once
// The site crawl's stop counter as an application state: commands know it as `stop`.

#include "commands/app_states.h"
#include "grabber/grabber_stop.h"

namespace velmora {

template <>
inline constexpr std::string_view app_state_name<GrabberStop> = "stop";

}  // namespace velmora
