#pragma once
// The seam between the manager and the media tools (yt-dlp and ffmpeg): the
// media probe that lists a link's formats, and the media job. The
// runner hands a MediaJob to a MediaEngine with what the run needs: yt-dlp's
// cache folder, the download's browser cookies, the rate limit of this run,
// the job's control and a progress callback. The engine changes the MediaJob
// in place (every file yt-dlp names is appended to `temp_files`), records each
// tool process on the control (JobControl::set_job_child) and ends with one
// MediaOutcome. The media layer, above this one, implements it.
//
// The link probe runs run_probe() as a task of its own while it asks the
// server itself, and kills the probe's control when the server's answer
// decides first (a plain file, or a login prompt).
//
// run_media_job() and run_probe() block their calling thread until the run
// ends and may be called for several links at once from different threads;
// remove_ytdl_leftovers() blocks too and never fails.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clock.h"
#include "core/cookie.h"
#include "engine/job_control.h"
#include "manager/job.h"
#include "manager/probe_result.h"

namespace velmora {

// A new step after the transfer: merging (0), converting (1), finishing (2).
enum class MediaPhase : std::uint8_t { merging, converting, finishing };

// How far the transfer is.
struct MediaTransfer {
  std::optional<std::uint64_t> total;
  std::optional<double> speed;       // bytes per second
  std::optional<std::uint64_t> eta;  // seconds
  std::uint64_t downloaded = 0;
  std::uint32_t part = 1;  // the file being fetched, from 1
  std::uint32_t parts = 1;
};

using MediaProgress = std::variant<MediaPhase, MediaTransfer>;

struct MediaOutcome {
  enum class Kind : std::uint8_t { completed, stopped, failure };
  Kind kind = Kind::failure;
  std::optional<std::filesystem::path> final_file;  // completed: the finished file, when known
  std::optional<std::string> warning;               // completed: a note for the user
  std::string message;                              // failure: one sentence for the user

  static MediaOutcome completed(std::optional<std::filesystem::path> file,
                                std::optional<std::string> warning) {
    return {Kind::completed, std::move(file), std::move(warning), {}};
  }
  static MediaOutcome stopped() { return {Kind::stopped, {}, {}, {}}; }
  static MediaOutcome failure(std::string message) {
    return {Kind::failure, {}, {}, std::move(message)};
  }
};

struct MediaRunContext {
  std::filesystem::path cache_dir;  // the Manager's yt-dlp cache folder
  std::vector<Cookie> cookies;      // the download's browser cookies; empty when none
  std::uint64_t id = 0;             // the download's id
  // The smaller non-zero limit of the download's own and the global one; none: no limit.
  std::optional<std::uint64_t> rate;
  JobControl* control = nullptr;
  // The Manager's clock, for the pace of progress reports; none: the system's.
  const Clock* clock = nullptr;
  // Reports into the Manager (report_media_progress); called from the job's thread.
  std::function<void(const MediaProgress&)> report_progress;
};

// What the media probe of one link is given.
struct MediaProbeRequest {
  std::string link;                    // trimmed
  std::filesystem::path cache_dir;     // the Manager's yt-dlp cache folder
  std::string probe_id;                // the result's probe id
  std::optional<std::string> referer;  // the page the link came from
  std::vector<Cookie> cookies;         // the page's cookies
  std::optional<std::uint32_t> item;   // one entry of a list
};

class MediaEngine {
 public:
  virtual ~MediaEngine() = default;

  // Lists the formats of a link: a result without a plain-file part, or one
  // sentence for the user. Ends soon after `control` is killed; what it
  // answers then is not used.
  virtual std::expected<ProbeResult, std::string> run_probe(const MediaProbeRequest& request,
                                                            JobControl& control) = 0;

  // Runs yt-dlp (and ffmpeg) for one download until it completes, is stopped
  // through the control or fails.
  virtual MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context) = 0;

  // Deletes what yt-dlp wrote for a job (each file of its `temp_files` with
  // its ".part" and ".ytdl" companions, only inside the job's folder), trying
  // again for a few seconds; never fails.
  virtual void remove_ytdl_leftovers(const MediaJob& job) = 0;
};

}  // namespace velmora
