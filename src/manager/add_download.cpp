/*
 * Turns a chosen probe option into a queued download. Both public adds resolve the choice first,
 * from the cache or from a probe the caller holds, and check_request then settles the folder,
 * bitrate and label in a Plan without holding `downloads`. insert_download builds the job and
 * record from that Plan under the lock, so the duplicate test, the file name and the queue
 * position all see the same list. Errors travel as values: each step passes on the one it
 * receives, and add_planned runs the pump after a successful insert.
 */
#include "manager/add_download.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <system_error>
#include <variant>

#include "core/unicode.h"
#include "manager/commit.h"
#include "manager/file_names.h"
#include "manager/link_password.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"
#include "manager/request_headers.h"
#include "manager/target_folders.h"
#include "system/credentials.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view mp3_option_id = "mp3";

CommandError fail(CommandErrorCode code, std::string message) {
  return command_error(code, std::move(message));
}

// The probe and the chosen option, copied out of the cache.
struct Choice {
  ProbeResult probe;
  ProbeOption option;
};

// Takes the probe by value so it can be moved into the Choice. The option is cloned before that
// move, because the look-up still needs the probe intact.
std::expected<Choice, CommandError> choose_option(ProbeResult probe, std::string_view option_id) {
  auto option = clone_format_option(probe, option_id);
  if (!option) {
    return std::unexpected(fail(CommandErrorCode::error, std::string(unknown_option_message)));
  }
  return Choice{std::move(probe), std::move(*option)};
}

std::expected<Choice, CommandError> find_choice(const Manager& manager,
                                                const DownloadRequest& request) {
  auto probe = manager.clone_probe(request.probe_id);
  if (!probe)
    return std::unexpected(fail(CommandErrorCode::expired, std::string(probe_expired_message)));
  return choose_option(std::move(*probe), request.option_id);
}

// The request's folder as given, else one chosen by the extension; then the
// subfolder inside it.
std::expected<fs::path, CommandError> target_folder(Manager& manager,
                                                    const DownloadRequest& request,
                                                    std::string_view extension) {
  // A folder made of white space alone counts as not given, and new_record repeats this same test
  // to decide which folder text the record shows.
  const bool chosen = unicode::trim_white_space(request.dir).empty();
  const fs::path folder =
      chosen ? choose_download_folder(manager, extension) : fs::path(request.dir);
  // The name in the message is the caller's own text when a folder was given, and otherwise the
  // one the program chose, which may be empty.
  if (folder.empty() || !is_folder(folder)) {
    const std::string named = chosen ? folder.string() : request.dir;
    return std::unexpected(
        fail(CommandErrorCode::error, fmt::format("{}{}", folder_not_found_prefix, named)));
  }
  // Wherever the folder came from (the request, the settings, a category), and with its
  // links followed.
  auto refuse_protected = [&](const fs::path& path,
                              std::string_view shown) -> std::optional<CommandError> {
    auto refusal = protected_folder_refusal(path, shown);
    if (!refusal) return std::nullopt;
    return fail(CommandErrorCode::error, std::move(*refusal));
  };
  if (auto refused = refuse_protected(folder, chosen ? folder.string() : request.dir)) {
    return std::unexpected(std::move(*refused));
  }
  if (!request.subfolder) return folder;
  auto inside = append_subfolder(folder, *request.subfolder);
  if (!inside) return std::unexpected(fail(CommandErrorCode::error, std::move(inside.error())));
  // The joined path is checked again, since an allowed parent says nothing about where the
  // subfolder leads.
  if (auto refused = refuse_protected(*inside, inside->string())) {
    return std::unexpected(std::move(*refused));
  }
  return std::move(*inside);
}

// Written so that a value that is not a number fails every comparison.
bool section_fits(const Section& section, std::optional<double> duration) {
  // A NaN start makes `start >= 0` false, so the negated test refuses it; written as `start < 0`
  // it would slip through. An end equal to the start is refused too.
  if (!(section.start >= 0) || !(section.end > section.start)) return false;
  // Only the start must lie inside the duration. With 60 seconds, a cut from 50 to 90 passes and
  // one from 60 to 70 does not. An unknown duration skips this test.
  return !duration || section.start < *duration;
}

// The list item a download fetches: a media job's item, none for the rest.
std::optional<std::uint32_t> item_of(const Job& job) {
  const auto* media = std::get_if<MediaJob>(&job);
  return media ? media->item : std::nullopt;
}

std::optional<CommandError> find_duplicate(const DownloadMap& downloads, const ProbeResult& probe,
                                           std::string_view label) {
  for (const auto& [id, entry] : downloads) {
    const DownloadInfo& info = entry.info;
    // Link, label and item must all match. The label carries the MP3 bitrate, so the same link at
    // 192 and at 320 kbps gives two separate downloads, as do two items of one list.
    if (info.url != probe.url || info.label != label || item_of(entry.job) != probe.item) continue;
    const auto words = duplicate_state_words(info.state);
    // A match without words, such as a cancelled one, is passed over and the search goes on,
    // because a later entry may still be a duplicate.
    if (!words) continue;
    return fail(CommandErrorCode::duplicate,
                fmt::format("\"{}\" ({}) is {}.", info.title, label, *words));
  }
  return std::nullopt;
}

// What the checks settled.
struct Plan {
  Choice choice;
  fs::path folder;
  // Set for every choice, not just MP3: a request without a bitrate leaves 192 here, and media_job
  // copies it into the job whatever the option is.
  std::uint32_t bitrate = 0;
  std::string label;
};

// What the add reads while it holds `downloads`.
struct Inputs {
  Settings settings;
  LinkContext context;
};

std::expected<Plan, CommandError> check_request(Manager& manager, const DownloadRequest& request,
                                                std::expected<Choice, CommandError> choice) {
  if (!choice) return std::unexpected(std::move(choice.error()));
  // The folder comes before the section, so a request with both wrong reports the folder.
  auto folder = target_folder(manager, request, choice->option.ext);
  if (!folder) return std::unexpected(std::move(folder.error()));
  if (request.section && !section_fits(*request.section, choice->probe.duration)) {
    return std::unexpected(fail(CommandErrorCode::bad_request, std::string(bad_section_message)));
  }
  const std::uint32_t bitrate = mp3_bitrate_for(request.mp3_bitrate);
  // Made before `choice` is moved into the Plan, since it reads the option.
  std::string label = choice_label(choice->option, bitrate);
  return Plan{std::move(*choice), std::move(*folder), bitrate, std::move(label)};
}

struct NewJob {
  Job job;
  std::string title;
};

NewJob http_job(const DownloadMap& downloads, const Plan& plan, const FileProbe& file,
                const Inputs& inputs) {
  FileJob job;
  job.dir = plan.folder;
  // Names held by the list count as taken along with what is in the folder, since a queued
  // download may have no file there yet. The caller must hold `downloads` until the new entry is
  // inserted, or two adds could get the same name.
  job.file_name =
      unique_target_name(plan.folder, file.file_name, folder_file_names(downloads, plan.folder));
  job.engine.url = Link(file.fetch_url);
  if (auto referer = safe_referer(inputs.context.page_url))
    job.engine.headers.add("Referer", *referer);
  // Built from the unique name, so `file_name` has to be settled first.
  job.engine.part_path = part_file_path(plan.folder / job.file_name);
  job.engine.total = file.total;
  job.engine.ranges = file.ranges;
  job.engine.validator = file.validator;
  job.engine.connections = inputs.settings.connections;
  // Copied before the job is moved into the result.
  std::string title = job.file_name;
  return {std::move(job), std::move(title)};
}

NewJob media_job(const Plan& plan, const DownloadRequest& request, const Inputs& inputs) {
  const ProbeOption& option = plan.choice.option;
  MediaJob job;
  job.url = plan.choice.probe.url;
  job.item = plan.choice.probe.item;
  job.kind = option.kind;
  job.label = option.label;
  job.ext = option.ext;
  job.selector = option.selector;
  job.part_sizes = option.part_sizes;
  job.mp3_bitrate = plan.bitrate;
  job.dir = plan.folder;
  job.referer = safe_referer(inputs.context.page_url);
  job.name_template = inputs.settings.name_template;
  // An empty language list is treated like no subtitle request, and the job's field stays unset.
  if (request.subtitles && !request.subtitles->langs.empty()) job.subtitles = request.subtitles;
  job.section = request.section;
  job.number = request.number;
  return {std::move(job), plan.choice.probe.title};
}

// The plain file's "file" choice runs on the HTTP engine; everything else is a media job.
bool is_http_choice(const Plan& plan) {
  // True only when `probe.file` is set; new_job and keep_password rely on this before they
  // dereference it.
  return plan.choice.probe.file && plan.choice.option.kind == MediaKind::file;
}

NewJob new_job(const DownloadMap& downloads, const Plan& plan, const DownloadRequest& request,
               const Inputs& inputs) {
  if (is_http_choice(plan)) return http_job(downloads, plan, *plan.choice.probe.file, inputs);
  return media_job(plan, request, inputs);
}

// A password written into the link of an HTTP download goes to the secret store under the new
// download's id before the download exists, so that no run starts without it. The id, when
// one was taken for it.
std::expected<std::optional<std::uint64_t>, CommandError> keep_password(Manager& manager,
                                                                        const Plan& plan) {
  const std::optional<std::string>& password = plan.choice.probe.link_password;
  if (!password || !is_http_choice(plan)) return std::nullopt;
  // Taken early because the password is filed under it; insert_download must then use this same id
  // for the entry.
  const std::uint64_t id = manager.take_download_id();
  if (!keep_link_password(manager.link_passwords(), id, plan.choice.probe.file->fetch_url,
                          *password)) {
    return std::unexpected(fail(CommandErrorCode::error, std::string(keyring_refused_message)));
  }
  return id;
}

// The highest position plus one, also when every position is 0 or below; it saturates
// instead of wrapping to the front of the queue.
std::int64_t next_queue_pos(const DownloadMap& downloads) {
  if (downloads.empty()) return 1;
  // Starts at the lowest value so that negative positions count: -5 and -2 give -1. Starting from
  // 0 would give 1 instead.
  std::int64_t highest = std::numeric_limits<std::int64_t>::min();
  for (const auto& [id, entry] : downloads)
    highest = std::max(highest, entry.queue_pos);
  return highest == std::numeric_limits<std::int64_t>::max() ? highest : highest + 1;
}

// An unknown queue id does not fail the add; the download goes to the main queue.
std::string queue_for(const std::optional<std::string>& requested, const Settings& settings) {
  if (requested && std::ranges::any_of(settings.queues,
                                       [&](const Queue& queue) { return queue.id == *requested; }))
    return *requested;
  return std::string(main_queue_id);
}

DownloadInfo new_record(std::uint64_t id, const Plan& plan, const DownloadRequest& request,
                        const NewJob& made, const Inputs& inputs, const Clock& clock) {
  const ProbeOption& option = plan.choice.option;
  DownloadInfo info;
  info.id = id;
  info.title = made.title;
  info.url = plan.choice.probe.url;
  info.label = plan.label;
  info.ext = option.ext;
  // A folder the program chose itself is written into the record, so the window shows where
  // the download goes; a folder the caller named stays as the caller gave it.
  info.dir = unicode::trim_white_space(request.dir).empty() ? plan.folder.string() : request.dir;
  info.state = DownloadState::queued;
  info.total = option.size_estimate;
  // At least one part: an option without part sizes gives 1, one with two sizes gives 2.
  info.parts = static_cast<std::uint32_t>(std::max<std::size_t>(option.part_sizes.size(), 1));
  info.engine = std::string(job_type_name(made.job));
  // A clock set before 1970 gives a negative time, which the cast would turn into a huge number,
  // so it is raised to 0 first.
  info.created_at = static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_unix_ms(), 0));
  info.page_url = inputs.context.page_url;
  // Uses `created_at`, so that must be set before this line.
  push_log_line(info, info.created_at, "Added");
  if (auto category = pick_category_for_extension(inputs.settings.categories, option.ext))
    info.category = category->id;
  info.queue = queue_for(request.queue, inputs.settings);
  return info;
}

// Under `downloads`, from the duplicate rule to the announcement: the new
// download's record as it was put into the list.
std::expected<DownloadInfo, CommandError> insert_download(Manager& manager, const Plan& plan,
                                                          const DownloadRequest& request,
                                                          const AddedHook& on_added) {
  // Runs before the lock is taken, so a slow secret store does not hold up other users of the
  // list.
  auto reserved = keep_password(manager, plan);
  if (!reserved) return std::unexpected(std::move(reserved.error()));
  auto downloads = ManagerParts::downloads(manager).lock();
  if (!request.force) {
    if (auto duplicate = find_duplicate(*downloads, plan.choice.probe, plan.label)) {
      // Unlocked before the secret store is called again. The password was filed under an id that
      // will get no download, so it is removed here.
      downloads.unlock();
      if (*reserved) forget_link_password(manager.link_passwords(), **reserved);
      return std::unexpected(std::move(*duplicate));
    }
  }
  // Read once, so the job and the record are built from the same settings and link context.
  const Inputs inputs{manager.snapshot_settings(), manager.find_probe_context(request.probe_id)};
  NewJob made = new_job(*downloads, plan, request, inputs);
  const std::uint64_t id = *reserved ? **reserved : manager.take_download_id();
  DownloadEntry entry;
  // Must come before the job is moved into the entry, because the record takes its engine name and
  // title from `made`.
  entry.info = new_record(id, plan, request, made, inputs, manager.clock());
  // The entry and its record each hold the position, and both are set together so that they start
  // out equal.
  entry.queue_pos = entry.info.queue_pos = next_queue_pos(*downloads);
  entry.job = std::move(made.job);
  entry.limiter = make_download_limiter(0, manager.clock());
  entry.logged_state = DownloadState::queued;
  // Stored while `downloads` is still held and before the entry is in the list, so whoever finds
  // the download there finds its cookies too.
  if (!inputs.context.cookies.empty())
    ManagerParts::download_cookies(manager).lock()->insert_or_assign(id, inputs.context.cookies);
  manager.save_download(entry);
  // Copied before the entry is moved into the map; the announcement and the result both use this
  // copy.
  DownloadInfo added = entry.info;
  downloads->insert_or_assign(id, std::move(entry));
  // An empty hook is allowed, and calling an empty std::function would throw.
  if (on_added) on_added(id);
  // Announced before `downloads` is let go, so that no later change of the
  // new download (the pump may start it at once) can reach the window first.
  manager.update_callback(added);
  return added;
}

// The checked plan added, announced and pumped.
std::expected<DownloadInfo, CommandError> add_planned(const std::shared_ptr<Manager>& manager,
                                                      const DownloadRequest& request,
                                                      std::expected<Plan, CommandError> plan,
                                                      const AddedHook& on_added) {
  if (!plan) return std::unexpected(std::move(plan.error()));
  auto added = insert_download(*manager, *plan, request, on_added);
  if (!added) return added;
  // insert_download has returned by now, so its lock on `downloads` is gone before the pump
  // starts.
  pump_queue(manager);
  // Reads the record again because the pump may have changed its state. If the download can no
  // longer be found, the record as it was added is returned.
  return manager->get_download_info(added->id).value_or(std::move(*added));
}

}  // namespace

std::uint32_t mp3_bitrate_for(std::optional<std::uint32_t> requested) {
  // Other values are not rounded to the nearest choice: 256 gives 192, not 320.
  if (requested && (*requested == 128 || *requested == 192 || *requested == 320)) return *requested;
  return 192;
}

std::string choice_label(const ProbeOption& option, std::uint32_t bitrate) {
  if (option.id == mp3_option_id) return fmt::format("MP3 {} kbps", bitrate);
  return option.label;
}

std::optional<std::string_view> duplicate_state_words(DownloadState state) {
  switch (state) {
    case DownloadState::done:
      return "already downloaded";
    case DownloadState::queued:
      return "waiting in the queue";
    case DownloadState::downloading:
    case DownloadState::merging:
    case DownloadState::converting:
    case DownloadState::finishing:
      return "downloading now";
    case DownloadState::paused:
      return "paused";
    // A failed download still blocks a second add of the same choice unless the request sets
    // `force`.
    case DownloadState::error:
      return "in your list";
    case DownloadState::cancelled:
      return std::nullopt;
  }
  // Reached only by a value that none of the cases names, which then does not count as a
  // duplicate.
  return std::nullopt;
}

std::expected<DownloadInfo, CommandError> add_from_probe(const std::shared_ptr<Manager>& manager,
                                                         const DownloadRequest& request,
                                                         const AddedHook& on_added) {
  // The checks finish before add_planned is entered, working on copies of the probe and option, so
  // a later change to the cache does not affect this add.
  return add_planned(manager, request,
                     check_request(*manager, request, find_choice(*manager, request)), on_added);
}

std::expected<DownloadInfo, CommandError> add_from_held_probe(
    const std::shared_ptr<Manager>& manager, ProbeResult probe, const DownloadRequest& request) {
  // The probe is moved in, and the empty last argument means no hook is called.
  return add_planned(
      manager, request,
      check_request(*manager, request, choose_option(std::move(probe), request.option_id)), {});
}

}  // namespace velmora
