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
//   yt-dlp exited with 0 -> completed, with the file of the last "VLFILE " line when that is a
//     file the job wrote (finished_media_file.h; else failure); a video's sound track is checked
//     and repaired first (sound_track.h), which may add a warning; a job with a folder of its
//     own then has the file moved out of it into the download's folder under a free name
//   anything else -> failure, with the sentence taken from yt-dlp's error output
//   no cookie file or no start -> failure, with its own sentence
//
// yt-dlp writes into the job's own folder when it has one (manager/media_work_folder.h), else
// into the download's folder. The cookie file is deleted however the run ends. Nothing here writes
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
