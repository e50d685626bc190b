#pragma once
// The job runner: one run of a download, from the pump's start to its end
// state. run_job hands a `file` job to the HTTP engine and a `media` job to
// the media engine, then turns the engine's outcome and the entry's stop
// intent into exactly one end:
//
//   success            -> done (an HTTP part file is first moved to a free
//                         name; a failed move ends in error); the finished
//                         file and its folder are synced before it counts
//                         as done
//   failure            -> error, and one line in the program log; an engine
//                         that throws fails with internal_error_sentence
//                         (the crash record holds the details)
//   stopped + cancel   -> cancelled, after the part file or yt-dlp's
//                         leftovers are deleted with `downloads` released
//   stopped + requeue  -> queued
//   stopped + pause or none -> paused
//
// The entry's control goes, the job takes what the run left (except a
// cancelled HTTP job, which keeps its old record), and the commit step logs
// and announces the end. Then the download's cookies and link password go
// when it is done or cancelled, and a finished file is scanned when the
// settings ask for it. The HTTP engine gets the job's
// link with its password put back (link_password.h); what the run leaves has
// the stored link again.
//
// run_job blocks for the whole run: the pump starts it as a blocking task and
// pumps the queue again when it returns.
// The stop intent is read under `downloads` when the outcome is applied.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/job_control.h"
#include "manager/job.h"
#include "manager/manager.h"

namespace velmora {

void run_job(std::shared_ptr<Manager> manager, std::uint64_t id, Job job,
             std::shared_ptr<JobControl> control);

// The host part of a link for the program log: the third part of the link
// split at "/", without any "user:password@"; empty when there is none.
std::string_view link_log_host(std::string_view url);

// "download #<id> from <host> failed: <error or 'unknown error'>".
std::string failure_log_line(std::uint64_t id, std::string_view url, std::string_view error);

}  // namespace velmora
