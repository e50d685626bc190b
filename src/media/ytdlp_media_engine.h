#pragma once
// The media engine the Manager's link probe and job runner use: yt-dlp (with ffmpeg) behind
// the MediaEngine seam of the manager layer. run_probe is the media probe of media_probe.h.
// Downloading media (the media job) and removing its leftovers are not built yet: a media job
// fails with a sentence that says so, and there is nothing of its to remove.
//
// Immutable once made; any number of threads may use it at once.

#include <memory>

#include "manager/media_engine.h"
#include "media/media_probe.h"

namespace velmora {

std::shared_ptr<MediaEngine> make_ytdlp_media_engine(MediaToolSetup setup);

}  // namespace velmora
