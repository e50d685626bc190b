#pragma once
// CommandHost: what a command may use of the running application — the states set-up registered,
// the task runtime that runs task commands, the page's events, the program's identity, the
// desktop services behind the commands (the default-program opener, the file manager's "show in
// folder", the file dialogs, the secret store, starting with the session, the tray menu), the
// maker's services it is configured with (problem reports, the program's own updater) and where
// the program's own files and the installed browsers are. The shell's application
// implements it; tests implement it over fakes. It outlives every command
// call and every task a command starts. Any thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/app_states.h"
#include "commands/event_emitter.h"
#include "core/task_runtime.h"
#include "platform/file_dialogs.h"
#include "platform/item_revealer.h"
#include "platform/link_opener.h"
#include "platform/secret_store.h"

namespace velmora {

class AppUpdateService;
class ProblemReports;

struct AppIdentity {
  std::string_view name;     // "Velmora"
  std::string_view version;  // "1.1.1"
};

// Where the browser-extension commands look for files.
struct InstallPlaces {
  // The program's resource folder (the folder that holds the program), with the unpacked
  // browser extension in `extension` and the add-on store links in store.json; none when the
  // program's own path cannot be found.
  std::optional<std::filesystem::path> resources;
  // Installed browsers are looked for below this folder: "/", a folder of their own in tests.
  std::filesystem::path system_root = "/";
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;
  virtual AppStates& states() = 0;
  virtual TaskRuntime& runtime() = 0;
  virtual EventEmitter& events() = 0;
  virtual const AppIdentity& identity() const = 0;

  virtual LinkOpener& opener() = 0;
  virtual ItemRevealer& revealer() = 0;
  // Blocking: called from task commands only.
  virtual FileDialogs& file_dialogs() = 0;
  // Where the proxy password lives; the same store the Manager reads it from.
  virtual SecretStore& secrets() = 0;
  // Writes or removes the session's autostart entry; a failure is not reported.
  virtual void set_start_with_windows(bool on) = 0;
  // Builds the tray menu again in the language of the settings now in force; nothing when the
  // desktop shows no tray. Returns at once.
  virtual void rebuild_tray_menu() = 0;
  virtual const InstallPlaces& install_places() const = 0;
  // The maker's problem-report service, with the crash record a crash report is made from.
  virtual const ProblemReports& problem_reports() const = 0;
  // The program's own updater and the flag that admits one installation at a time.
  virtual AppUpdateService& app_updates() = 0;
};

}  // namespace velmora
