#pragma once
// CommandHost: what a command may use of the running application — the states set-up registered,
// the task runtime that runs task commands, the page's events, the program's identity, the file
// manager's "show in folder" and where the program's own files and the installed browsers are.
// The shell's application implements it; tests implement it over fakes. It outlives every command
// call and every task a command starts. Any thread.

#include <filesystem>
#include <optional>
#include <string_view>

#include "commands/app_states.h"
#include "commands/event_emitter.h"
#include "core/task_runtime.h"
#include "platform/item_revealer.h"

namespace velmora {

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

  virtual ItemRevealer& revealer() = 0;
  virtual const InstallPlaces& install_places() const = 0;
};

}  // namespace velmora
