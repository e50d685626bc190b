#pragma once
// RunAfter: how the program's periodic tasks wait between their steps. The program's runs each
// step as a blocking task once its delay has passed on the runtime's timer; tests pass their own
// and move a manual clock. A timer still pending when the runtime stops is dropped.

#include <chrono>
#include <functional>

#include "core/task_runtime.h"

namespace velmora {

// Runs `step` once `delay` has passed, where it may block.
using RunAfter = std::function<void(std::chrono::milliseconds delay, std::function<void()> step)>;

// The program's RunAfter: the runtime's timer, then a blocking task.
RunAfter run_after_on(TaskRuntime& runtime);

}  // namespace velmora
