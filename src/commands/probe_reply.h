#pragma once
// The probe reply: what the window is told about a probed link, written from the probe result
// with its keys in a fixed order — probeId, url, title, duration, thumbnail, site, options
// (id, kind, label, height, fps, codec, ext, sizeEstimate), item, entries (index, url, title,
// duration, thumbnail) and subtitles (code, name, auto). The plain-file part, the formats'
// selectors and their part sizes stay inside the program. A duration that is not a finite
// number is written as null. Pure; any thread.

#include <string>

#include "manager/probe_result.h"

namespace velmora {

std::string write_probe_reply(const ProbeResult& result);

}  // namespace velmora
