#pragma once
// A second start of Velmora hands its work to the one already running, over the local pipe: a
// link as an `add` request (the running program answers with a console line and an exit code), a
// plain start as a `show` request. Blocks the calling thread until the exchange is over; the
// exchanges run on `runtime`.

#include <string>

#include "core/task_runtime.h"
#include "shell/command_line.h"

namespace velmora {

struct HandOff {
  enum class Kind : std::uint8_t { not_listening, answered, no_answer };
  Kind kind = Kind::not_listening;
  std::string text;  // for `answered`: the console line
  int exit_code = 0;
};

HandOff hand_link_to_running_instance(const LinkGiven& link, TaskRuntime& runtime);

// True when a running instance took the request to show its window.
bool ask_running_instance_to_show(TaskRuntime& runtime);

}  // namespace velmora
