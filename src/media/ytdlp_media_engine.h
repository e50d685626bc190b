#pragma once
// The media engine the Manager's link probe and job runner use: yt-dlp (with ffmpeg and
// ffprobe) behind the MediaEngine seam of the manager layer. run_probe is the media probe of
// media_probe.h, run_media_job the media job of media_job.h, remove_ytdl_leftovers the
// clean-up of ytdl_leftovers.h.
//
// Immutable once made; any number of threads may use it at once.

#include <memory>

#include "manager/media_engine.h"
#include "media/media_tool_setup.h"

namespace velmora {

std::shared_ptr<MediaEngine> make_ytdlp_media_engine(MediaToolSetup setup);

}  // namespace velmora
