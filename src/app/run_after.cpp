/*
 * The timer callback only starts a blocking task, so a slow step does not hold up the timer.
 */
#include "app/run_after.h"

#include <utility>

namespace velmora {

RunAfter run_after_on(TaskRuntime& runtime) {
  return [&runtime](std::chrono::milliseconds delay, std::function<void()> step) {
    runtime.run_after(delay, [&runtime, step = std::move(step)]() mutable {
      runtime.spawn_blocking(std::move(step));
    });
  };
}

}  // namespace velmora
