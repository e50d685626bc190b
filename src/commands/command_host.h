#pragma once
// CommandHost: what a command may use of the running application — the states set-up registered,
// the task runtime that runs task commands, the page's events and the program's identity. The
// shell's application implements it; tests implement it over fakes. It outlives every command
// call and every task a command starts. Any thread.

#include <string_view>

#include "commands/app_states.h"
#include "commands/event_emitter.h"
#include "core/task_runtime.h"

namespace velmora {

struct AppIdentity {
  std::string_view name;     // "Velmora"
  std::string_view version;  // "1.1.1"
};

class CommandHost {
 public:
  virtual ~CommandHost() = default;
  virtual AppStates& states() = 0;
  virtual TaskRuntime& runtime() = 0;
  virtual EventEmitter& events() = 0;
  virtual const AppIdentity& identity() const = 0;
};

}  // namespace velmora
