#include "media/media_job.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include "core/log.h"
#include "core/unicode.h"
#include "media/cookie_file.h"
#include "media/finished_media_file.h"
#include "media/media_job_command.h"
#include "media/progress_lines.h"
#include "media/sound_track.h"
#include "media/tool_messages.h"
#include "media/ytdl_leftovers.h"

namespace velmora {
namespace {

// One line as the job reads it: invalid UTF-8 replaced, every trailing CR and LF removed.
OutputLine output_line(std::string_view bytes, bool from_stderr) {
  std::string text = unicode::decode_utf8_lossy(bytes);
  while (text.ends_with('\r') || text.ends_with('\n'))
    text.pop_back();
  return {from_stderr, std::move(text)};
}

// The yt-dlp command of this run, its outputs handed to the tally line by line.
SidecarCommand ytdlp_command(const MediaJob& job, const MediaRunContext& context,
                             const CookieFile& cookies, const LineCallback& on_out,
                             const LineCallback& on_err) {
  MediaRunArgs run;
  run.cache_dir = context.cache_dir;
  if (!cookies.path().empty()) run.cookie_file = cookies.path();
  run.rate = context.rate;
  SidecarCommand command = make_sidecar_command("yt-dlp");
  command.command.args = media_job_args(job, run);
  command.command.out = OutputSink::lines(on_out);
  command.command.err = OutputSink::lines(on_err);
  return command;
}

// The finished file checked (and, for a video, its sound), then moved out of the job's own
// folder when it has one.
MediaOutcome finished(const MediaJob& job, const std::filesystem::path& file,
                      const ProgressSink& report) {
  const std::filesystem::path written_in = job.work_dir.value_or(job.dir);
  if (auto checked = check_finished_file(file, written_in); !checked) {
    log_info(fmt::format("yt-dlp named {} as the finished file of a download that wrote into {}",
                         file.string(), written_in.string()));
    return MediaOutcome::failure(checked.error());
  }
  std::optional<std::string> warning;
  if (job.kind == MediaKind::video) warning = check_sound_track(file, report);
  if (!job.work_dir) return MediaOutcome::completed(file, std::move(warning));
  auto moved = move_out_finished_file(file, job.dir, *job.work_dir);
  if (!moved) return MediaOutcome::failure(moved.error());
  return MediaOutcome::completed(std::move(*moved), std::move(warning));
}

}  // namespace

MediaOutcome run_media_job(MediaJob& job, const MediaRunContext& context,
                           const MediaToolSetup& setup) {
  if (!context.control) return MediaOutcome::failure("The download has no control.");
  if (job.work_dir) {
    // Made before the first run; made again, private, when it went missing since.
    ::mkdir(job.work_dir->c_str(), 0700);
  }
  CookieFile cookies;
  if (!context.cookies.empty()) {
    auto written = write_cookie_file(context.cookies);
    if (!written) return MediaOutcome::failure("Couldn't pass cookies: " + written.error());
    cookies = CookieFile(std::move(*written));
  }

  const Clock& clock = context.clock ? *context.clock : system_clock();
  const ProgressSink report = [&](const MediaProgress& event) {
    if (context.report_progress) context.report_progress(event);
  };
  FileTally tally(job.part_sizes, clock.now_monotonic());
  auto reader = [&](bool from_stderr) {
    return [&, from_stderr](std::string_view bytes) {
      handle_output_line(tally, job, output_line(bytes, from_stderr), clock.now_monotonic(),
                         report);
    };
  };
  const SidecarCommand command = ytdlp_command(job, context, cookies, reader(false), reader(true));
  const ControlledRun run =
      run_with_start_retry(command, *context.control, std::nullopt, setup.timings);

  if (run.end == ControlledRun::End::cancelled) return MediaOutcome::stopped();
  // A child that started but could not be watched failed like a run that failed.
  const bool watched = run.start_error.process.fault == ProcessFault::wait_failed;
  if (run.end == ControlledRun::End::not_started && !watched) {
    return MediaOutcome::failure(
        start_failure_text("yt-dlp", run.start_error, setup.download_site));
  }
  if (run.end != ControlledRun::End::finished || !run.result.status.success()) {
    return MediaOutcome::failure(extract_ytdlp_error(tally.error_text()));
  }
  if (!tally.final_file) return MediaOutcome::completed(std::nullopt, std::nullopt);
  return finished(job, *tally.final_file, report);
}

}  // namespace velmora
