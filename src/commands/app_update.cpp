/*
 * Checks for and installs the program's own update through an updater that the service makes
 * afresh for the call. Errors come back as CommandError values with the general `error` code, so
 * callers tell them apart by text alone. The installation runs in a fixed order: flag, check,
 * download, stopping the jobs, install, restart. A failure at one step returns before the next one
 * begins.
 */
#include "commands/app_update.h"

#include "commands/command_reply.h"
#include "diagnostics/program_log.h"
#include "manager/job_actions.h"

namespace velmora {
namespace {

CommandError failure(std::string message) {
  return command_error(CommandErrorCode::error, std::move(message));
}

// Clears the installing flag whenever an installation attempt returns.
struct InstallingFlag {
  AppUpdateService& service;
  ~InstallingFlag() { service.end_install(); }
};

}  // namespace

void write_json(json::Writer& w, const AppUpdateDownloaded& progress) {
  w.begin_object().field("done", progress.done).field("total", progress.total).end_object();
}

void write_json(json::Writer& w, const AppUpdateInfo& info) {
  w.begin_object()
      .field("version", info.version)
      .field("current", info.current)
      .field("notes", info.notes)
      .end_object();
}

std::string write_app_update_info(const AppUpdateInfo& info) {
  json::Writer w;
  write_json(w, info);
  return w.take();
}

std::expected<std::optional<AppUpdateInfo>, CommandError> check_app_update(
    const AppUpdateService& service, std::string_view current) {
  auto updater = service.make_updater();
  if (!updater) return std::unexpected(failure(updater.error()));
  auto offer = (*updater)->check();
  if (!offer) return std::unexpected(failure("Couldn't check for updates: " + offer.error()));
  // The result has two layers: the outer one failed if the feed could not be read, the inner one
  // is empty if nothing newer is offered, which is a success with no value.
  if (!*offer) return std::nullopt;
  return AppUpdateInfo{(*offer)->version, std::string(current), (*offer)->notes};
}

std::expected<AppInstallOutcome, CommandError> install_app_update(AppUpdateService& service,
                                                                  Manager& manager,
                                                                  EventEmitter& events) {
  if (!service.begin_install()) {
    return std::unexpected(failure(std::string(already_installing_text)));
  }
  // Made after begin_install succeeded, since a refused second call would otherwise clear the
  // first one's flag on return. Being declared before the updater and the package, it is destroyed
  // after them, so a dropped package has removed its files before another installation can begin.
  const InstallingFlag flag{service};

  auto updater = service.make_updater();
  if (!updater) return std::unexpected(failure(updater.error()));
  // A fresh check: what an earlier check offered may be gone or replaced.
  auto offer = (*updater)->check();
  if (!offer) return std::unexpected(failure(offer.error()));
  if (!*offer) return AppInstallOutcome::nothing_offered;

  // The double dereference passes the offer inside both layers, which the two checks above have
  // shown to be there.
  auto package = (*updater)->download(
      **offer, [&events](std::uint64_t done, std::optional<std::uint64_t> total) {
        events.emit("app-update-progress", reply_json(AppUpdateDownloaded{done, total}));
      });
  if (!package) return std::unexpected(failure("Update download failed: " + package.error()));

  // Only a verified package, ready beside the program, stops the downloads.
  stop_all_jobs(manager);
  if (auto installed = (*package)->install(); !installed) {
    log_update_error("update install failed: " + installed.error());
    return std::unexpected(failure(installed.error()));
  }
  service.restart();
  return AppInstallOutcome::restarted;
}

void log_update_error(std::string_view text) {
  program_log().write("error", text);
}

}  // namespace velmora
