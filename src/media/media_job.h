#pragma once
// The media job: one run of yt-dlp for one media download, from the chosen option to the
// finished file. The job writes the download's cookies to a cookie file (when there are any),
// builds the command line (media_job_command.h), starts yt-dlp (a start the system refuses on
// an existing program file is tried once more after a pause), records it on the job's control
// and reads both of its outputs line by line as they come (progress_lines.h): progress and
// phases go to the run's report callback, every file yt-dlp names joins the job's `temp_files`.
//
// How it ends:
//   the control was cancelled when yt-dlp ended (pause, cancel, requeue kill the whole tree)
//     -> stopped, whatever yt-dlp's exit code
//   yt-dlp exited with 0 -> completed, with the file of the last "VLFILE " line; a video's
//     sound track is checked and repaired first (sound_track.h), which may add a warning
//   anything else -> failure, with the sentence taken from yt-dlp's error output
//   no cookie file or no start -> failure, with its own sentence
//
// A finished file that is not inside the job's folder is not checked (nothing named by yt-dlp
// is replaced outside it). The cookie file is deleted however the run ends. Nothing here writes
// to the program log: the runner logs failures.
//
// Blocks its calling thread (the job's own); any number of jobs may run at once.

#include "manager/job.h"
#include "manager/media_engine.h"
#include "media/media_tool_setup.h"

namespace velmora {

MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context,
                           const MediaToolSetup& setup = {});

}  // namespace velmora
