#pragma once
// The media probe: what a link offers, asked of yt-dlp in its single-JSON mode.
//
// run_probe checks the link (http or https after trimming), writes the browser's cookies to a
// cookie file when there are any, and runs yt-dlp once with the common arguments, "-J", the
// referer, the cookie file, and either "--playlist-items N" for one entry of a listing or
// "--flat-playlist" (a listing is then read without opening each entry), "--" and the link.
// The output is read as one JSON document (a repeated key keeps its later value, at most 128
// levels deep), then as yt-dlp's records, and made into the probe result; with an item, the
// first entry of a returned listing stands for the document, and the result names the probed
// link and the item. A start the system refuses on an existing program file is tried once
// more after a pause; nothing else is retried.
//
// The run is bounded: after the run limit the whole process tree is ended and the probe says
// "The site took too long to answer.". A kill of `control` (the plain probe decided first)
// ends the tree at once; the answer is then not used. The cookie file is deleted however the
// probe ends. The probe writes no log line and changes no shared state.
//
// Blocks its calling thread; any number may run at once, each with its own yt-dlp and cookie
// file.

#include <expected>
#include <string>
#include <string_view>

#include "engine/job_control.h"
#include "manager/media_engine.h"
#include "manager/probe_result.h"
#include "media/media_tool_setup.h"

namespace velmora {

inline constexpr std::string_view site_too_slow_message = "The site took too long to answer.";

std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                  JobControl& control,
                                                  const MediaToolSetup& setup = {});

}  // namespace velmora
