#include "manager/job_runner.h"

#include <fmt/format.h>

#include <filesystem>
#include <optional>
#include <system_error>
#include <variant>
#include <vector>

#include "core/durable_file.h"
#include "core/guarded_task.h"
#include "core/log.h"
#include "engine/http_engine.h"
#include "manager/commit.h"
#include "manager/link_password.h"
#include "manager/manager_parts.h"
#include "manager/media_work_folder.h"
#include "manager/part_file_names.h"
#include "manager/progress_report.h"
#include "manager/request_headers.h"
#include "manager/stopped_download_cleanup.h"
#include "manager/target_folders.h"
#include "manager/virus_scan_task.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view no_http_engine = "The download engine isn't available.";
constexpr std::string_view no_media_engine = "Video and audio downloads aren't available.";
constexpr std::string_view finish_failed = "Can't finish the file: ";

// How a run ended, as the runner applies it.
struct RunEnd {
  enum class Kind : std::uint8_t { success, stopped, failure };
  Kind kind = Kind::failure;
  std::string error;                       // failure: one sentence for the user
  std::optional<fs::path> file;            // success: the finished file, when known
  std::optional<std::uint64_t> file_size;  // media success: the finished file's size
  std::optional<std::string> warning;      // media success: a note for the user
  std::optional<std::string> move_error;   // HTTP success whose part file stayed
};

RunEnd ended(RunEnd::Kind kind) {
  RunEnd end;
  end.kind = kind;
  return end;
}

RunEnd failed(std::string_view text) {
  RunEnd end = ended(RunEnd::Kind::failure);
  end.error = text;
  return end;
}

// The link's password is in the job the engine runs, and in no copy that is kept: the stored
// link comes back when the run ends, however it ends.
class PasswordPutBack {
 public:
  PasswordPutBack(Manager& manager, std::uint64_t id, Link& url) : url_(url), stored_(url) {
    url_ = request_link(manager.link_passwords(), id, stored_.text());
  }
  ~PasswordPutBack() { url_ = std::move(stored_); }
  PasswordPutBack(const PasswordPutBack&) = delete;
  PasswordPutBack& operator=(const PasswordPutBack&) = delete;

 private:
  Link& url_;
  Link stored_;
};

FetchOutcome fetch(Manager& manager, std::uint64_t id, HttpEngine& engine, FileJob& job,
                   JobControl& control) {
  HttpProgressContext progress(manager, id);
  auto report = [&progress](const TransferSnapshot& snapshot) {
    report_http_progress(progress, snapshot);
  };
  auto next_part_path = [&manager, id, &job, original = job.file_name] {
    return move_to_free_name(manager, id, job, original);
  };
  // Records the name and ownership only: the entry's own job keeps the stored link.
  auto part_file_made = [&manager, id, &job](const FetchJob&) {
    record_part_file(manager, id, job);
  };
  // The headers are built for the link as sent: its own password beats a site login.
  const PasswordPutBack password(manager, id, job.engine.url);
  const FetchContext context{.client = manager.get_http_client(),
                             .extra_headers = download_extra_headers(manager, id, job.engine.url),
                             .report_progress = report,
                             .control = &control,
                             .next_part_path = next_part_path,
                             .part_file_made = part_file_made};
  return engine.fetch(job.engine, context);
}

RunEnd run(Manager& manager, std::uint64_t id, FileJob& job, JobControl& control) {
  auto engine = manager.http_engine();
  if (!engine) return failed(no_http_engine);
  if (auto refusal = protected_folder_refusal(job.dir, job.dir.string())) return failed(*refusal);
  const FetchOutcome outcome = fetch(manager, id, *engine, job, control);
  switch (outcome.kind) {
    case FetchOutcome::Kind::stopped:
      return ended(RunEnd::Kind::stopped);
    case FetchOutcome::Kind::failure:
      return failed(outcome.error);
    case FetchOutcome::Kind::success:
      break;
  }
  // The move happens before `downloads` is taken.
  RunEnd end = ended(RunEnd::Kind::success);
  auto placed = engine->pick_free_name(job.engine, job.dir, job.file_name);
  if (!placed) {
    end.move_error = std::move(placed.error());
    return end;
  }
  // The engine synced the file's data and length; its new name is in the folder.
  if (auto synced = sync_folder_entry(*placed); !synced) {
    return failed(std::string(finish_failed) + synced.error());
  }
  end.file = std::move(*placed);
  return end;
}

// The smaller non-zero limit of the download's own and the global one; the
// hourly cap does not apply to media jobs.
std::optional<std::uint64_t> media_rate(Manager& manager, std::uint64_t id) {
  std::uint64_t own = 0;
  {
    auto downloads = ManagerParts::downloads(manager).lock();
    auto it = downloads->find(id);
    if (it != downloads->end()) own = kbps_to_bytes_per_second(it->second.info.speed_limit_kbps);
  }
  const std::uint64_t global = manager.global_limiter()->rate();
  if (own == 0 && global == 0) return std::nullopt;
  if (own == 0 || global == 0) return std::max(own, global);
  return std::min(own, global);
}

RunEnd run(Manager& manager, std::uint64_t id, MediaJob& job, JobControl& control) {
  auto engine = manager.media_engine();
  if (!engine) return failed(no_media_engine);
  if (auto refusal = protected_folder_refusal(job.dir, job.dir.string())) return failed(*refusal);
  if (auto folder = ensure_media_work_folder(manager, id, job); !folder)
    return failed(folder.error());
  MediaRunContext context;
  context.cache_dir = manager.ytdlp_cache_dir();
  context.cookies = download_cookies_of(manager, id);
  context.id = id;
  context.rate = media_rate(manager, id);
  context.control = &control;
  context.clock = &manager.clock();
  context.report_progress = [&manager, id](const MediaProgress& event) {
    report_media_progress(manager, id, event);
  };
  MediaOutcome outcome = engine->run_media_job(job, context);
  switch (outcome.kind) {
    case MediaOutcome::Kind::stopped:
      return ended(RunEnd::Kind::stopped);
    case MediaOutcome::Kind::failure:
      return failed(outcome.message);
    case MediaOutcome::Kind::completed:
      break;
  }
  // A file the tool named but did not leave is the media job's own business (its size stays
  // unknown); one that is there reaches the disk before the download counts as done.
  std::error_code missing;
  if (outcome.final_file && fs::exists(*outcome.final_file, missing)) {
    if (auto synced = sync_file_and_folder(*outcome.final_file); !synced) {
      return failed(std::string(finish_failed) + synced.error());
    }
  }
  RunEnd end = ended(RunEnd::Kind::success);
  end.warning = std::move(outcome.warning);
  end.file = std::move(outcome.final_file);
  if (end.file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(*end.file, error);
    if (!error) end.file_size = size;
  }
  return end;
}

void set_done(DownloadEntry& entry, const RunEnd& end) {
  DownloadInfo& info = entry.info;
  if (const auto* file_job = std::get_if<FileJob>(&entry.job)) {
    if (end.move_error) {
      info.state = DownloadState::error;
      info.error = "Downloaded, but couldn't rename the file: " + *end.move_error;
      return;
    }
    info.state = DownloadState::done;
    info.progress = 1.0;
    if (const auto size = file_job->engine.total) {
      info.total = size;
      info.downloaded = *size;
    }
    if (end.file) {
      info.title = end.file->filename().string();
      info.file = end.file->string();
    }
    return;
  }
  info.state = DownloadState::done;
  info.progress = 1.0;
  info.warning = end.warning;
  info.file = end.file ? std::optional<std::string>(end.file->string()) : std::nullopt;
  if (end.file_size) {
    info.total = end.file_size;
    info.downloaded = *end.file_size;
  }
}

DownloadState stopped_state(StopIntent intent) {
  switch (intent) {
    case StopIntent::cancel:
      return DownloadState::cancelled;
    case StopIntent::requeue:
      return DownloadState::queued;
    case StopIntent::pause:
    case StopIntent::none:
      break;
  }
  return DownloadState::paused;
}

// What the runner does after the outcome is applied.
struct Applied {
  DownloadState state = DownloadState::paused;
  std::optional<std::string> file;
  std::optional<std::string> failure_line;  // for the program log
};

std::optional<Applied> apply_outcome(Manager& manager, std::uint64_t id, Job& job,
                                     const RunEnd& end) {
  auto downloads = ManagerParts::downloads(manager).lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return std::nullopt;
  const StopIntent intent = it->second.stop_intent;
  const bool cancelled = end.kind == RunEnd::Kind::stopped && intent == StopIntent::cancel;
  if (cancelled) {
    // The files go while `downloads` is released; the entry keeps its control
    // meanwhile, so it still counts as running.
    downloads.unlock();
    // A clean-up that throws leaves files behind, never the download running.
    run_guarded([&] { clean_up_stopped_download(manager, job); });
    downloads = ManagerParts::downloads(manager).lock();
    it = downloads->find(id);
    if (it == downloads->end()) return std::nullopt;
  }

  DownloadEntry& entry = it->second;
  DownloadInfo& info = entry.info;
  const DownloadState before = info.state;
  const bool http = std::holds_alternative<FileJob>(job);
  entry.control.reset();
  info.speed.reset();
  info.eta.reset();
  info.connections.reset();
  // A cancelled HTTP download keeps the job it had; it will not resume.
  if (!(cancelled && http)) entry.job = std::move(job);

  switch (end.kind) {
    case RunEnd::Kind::success:
      set_done(entry, end);
      break;
    case RunEnd::Kind::failure:
      info.state = DownloadState::error;
      info.error = end.error;
      break;
    case RunEnd::Kind::stopped:
      info.state = stopped_state(intent);
      if (cancelled && http) info.segments.reset();
      break;
  }
  commit_download(manager, entry);

  Applied applied{info.state, info.file, std::nullopt};
  if (info.state == DownloadState::error && before != DownloadState::error) {
    applied.failure_line = failure_log_line(id, info.url, info.error.value_or(""));
  }
  return applied;
}

// The engine's end, or a failure for the user when the engine threw: the crash record holds
// what went wrong, and only this download ends.
RunEnd run_engine(Manager& manager, std::uint64_t id, Job& job, JobControl& control) {
  RunEnd end = failed(internal_error_sentence);
  run_guarded([&] {
    end = std::visit([&](auto& variant) { return run(manager, id, variant, control); }, job);
  });
  return end;
}

}  // namespace

void run_job(std::shared_ptr<Manager> manager, std::uint64_t id, Job job,
             std::shared_ptr<JobControl> control) {
  const RunEnd end = run_engine(*manager, id, job, *control);
  const std::optional<Applied> applied = apply_outcome(*manager, id, job, end);
  control.reset();
  if (applied) {
    if (applied->failure_line) log_error(*applied->failure_line);
    if (applied->state == DownloadState::done || applied->state == DownloadState::cancelled) {
      ManagerParts::download_cookies(*manager).lock()->erase(id);
      forget_link_password(manager->link_passwords(), id);
    }
    const bool scan = manager->snapshot_settings().defender_scan;
    if (scan && !manager->closing() && applied->state == DownloadState::done && applied->file) {
      scan_with_defender(*applied->file, manager, id);
    }
  }
}

std::string_view link_log_host(std::string_view url) {
  const std::size_t first = url.find('/');
  if (first == std::string_view::npos) return {};
  const std::size_t second = url.find('/', first + 1);
  if (second == std::string_view::npos) return {};
  std::string_view host = url.substr(second + 1);
  // A query or fragment right after the host (no path) may carry a token: it stops there too.
  host = host.substr(0, host.find_first_of("/?#"));
  // A login written into the link never reaches the log.
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host.remove_prefix(at + 1);
  }
  return host;
}

std::string failure_log_line(std::uint64_t id, std::string_view url, std::string_view error) {
  return fmt::format("download #{} from {} failed: {}", id, link_log_host(url),
                     error.empty() ? std::string_view("unknown error") : error);
}

}  // namespace velmora
