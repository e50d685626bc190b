#pragma once
// What the media engine is configured with: the durations of its tool runs and clean-ups (the
// defaults are the real values; tests shorten them) and the address where Velmora can be
// downloaded again, named when the system blocks one of its tools. Plain data.

#include <string>

#include "media/tool_run.h"
#include "media/ytdl_leftovers.h"

namespace velmora {

struct MediaToolSetup {
  ToolTimings timings;
  // The address where Velmora can be downloaded again, named when a tool is blocked.
  std::string download_site;
  LeftoverTimings leftovers;
};

}  // namespace velmora
