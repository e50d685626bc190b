#pragma once
// The program's own update, as the window's commands and the shell's self-update task share it:
// check_app_update asks the updater whether a newer version is offered, install_app_update
// downloads, verifies and installs it, and restarts the program into it.
//
// The updater itself (the feed, the package format, the signature, where the new version goes)
// is src/app's; here it is an AppUpdater made afresh for every check by the AppUpdateService,
// which the application holds (CommandHost::app_updates) from its start. The service
// also holds the installing flag, which admits one installation at a time in the whole process:
// a second one fails at once with "The update is already being installed." and leaves the first
// alone.
//
// An installation goes: the flag; a fresh check (a failure fails with its own text; nothing
// offered ends without error); the download, which reports every piece received as
// "app-update-progress" {done, total} and ends with the package's signature verified and the
// package unpacked beside the program ("Update download failed: " and the reason); only then is
// every running job stopped; the package is installed (checked again and swapped in) and the
// program restarted into the new version. A failed installation is logged as "update install
// failed: " and the reason and does not restart: the running program stays as it was and the
// error goes back to the caller. Every path that returns clears the flag.
//
// Blocking (network, files): called from task threads. Any thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/app_states.h"
#include "commands/event_emitter.h"
#include "core/json/writer.h"
#include "manager/command_error.h"
#include "manager/manager.h"

namespace velmora {

// An offered update: payload of "app-update", reply of app_update_check. Keys in this order.
struct AppUpdateInfo {
  std::string version;               // offered
  std::string current;               // running
  std::optional<std::string> notes;  // the offer's release notes

  bool operator==(const AppUpdateInfo&) const = default;
};

void write_json(json::Writer& w, const AppUpdateInfo& info);
std::string write_app_update_info(const AppUpdateInfo& info);

// The payload of "app-update-progress": {done, total}; `total` null while the size is unknown.
struct AppUpdateDownloaded {
  std::uint64_t done = 0;
  std::optional<std::uint64_t> total;
};

void write_json(json::Writer& w, const AppUpdateDownloaded& progress);

// What the update feed offers: a version newer than the running one and its package.
struct AppUpdateOffer {
  std::string version;
  std::optional<std::string> notes;
  std::string package_url;
  std::string signature;  // of the package, in the updater's signature format
};

// Bytes of the package received so far, and its size as the download announced it.
using AppUpdateProgress =
    std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// A package downloaded, verified and unpacked beside the program. Dropping it removes what it
// left on disk.
class AppUpdatePackage {
 public:
  virtual ~AppUpdatePackage() = default;
  // Checks the package again and puts the new version in the running one's place; the error is
  // one sentence, and the running program is then as it was.
  virtual std::expected<void, std::string> install() = 0;
};

class AppUpdater {
 public:
  virtual ~AppUpdater() = default;
  // The offer, none when no newer version is offered, or the reason the feed couldn't be read.
  virtual std::expected<std::optional<AppUpdateOffer>, std::string> check() = 0;
  // `progress` is called after every piece received; the error is one sentence.
  virtual std::expected<std::unique_ptr<AppUpdatePackage>, std::string> download(
      const AppUpdateOffer& offer, const AppUpdateProgress& progress) = 0;
};

class AppUpdateService {
 public:
  // Sets up an updater from the program's configuration; the error is one sentence.
  using MakeUpdater = std::function<std::expected<std::unique_ptr<AppUpdater>, std::string>()>;
  // Starts the installed version in this process's place; the program's never returns.
  using Restart = std::function<void()>;

  struct Parts {
    MakeUpdater make_updater;
    Restart restart;
    // The change-notes service's base address.
    std::string changelog_base;
    std::chrono::milliseconds changelog_timeout{15'000};
  };

  explicit AppUpdateService(Parts parts) : parts_(std::move(parts)) {}

  std::expected<std::unique_ptr<AppUpdater>, std::string> make_updater() const {
    return parts_.make_updater();
  }
  void restart() const { parts_.restart(); }
  const std::string& changelog_base() const { return parts_.changelog_base; }
  std::chrono::milliseconds changelog_timeout() const { return parts_.changelog_timeout; }

  // Sets the installing flag; false when it was set already.
  bool begin_install() { return !installing_.exchange(true); }
  void end_install() { installing_ = false; }

 private:
  Parts parts_;
  std::atomic<bool> installing_{false};
};

inline constexpr std::string_view already_installing_text =
    "The update is already being installed.";

// `current` is the running version.
std::expected<std::optional<AppUpdateInfo>, CommandError> check_app_update(
    const AppUpdateService& service, std::string_view current);

enum class AppInstallOutcome : std::uint8_t { nothing_offered, restarted };

// `restarted` only when the service's restart returned (tests); the program's does not.
std::expected<AppInstallOutcome, CommandError> install_app_update(AppUpdateService& service,
                                                                  Manager& manager,
                                                                  EventEmitter& events);

// Writes `text` to the program log at level error.
void log_update_error(std::string_view text);

}  // namespace velmora
