/*
 * Runs an engine probe on a blocking runtime task and passes its one answer back through a shared,
 * mutex-guarded slot. The starter and the task each hold a shared pointer to that slot, so
 * whichever finishes last frees it. The starter either sleeps on the condition variable until the
 * slot is filled, or kills the job through the control that the engine was given.
 */
#include "manager/media_probe_step.h"

#include <cxxabi.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

#include "diagnostics/crash_recorder.h"

namespace velmora {

using MediaProbeAnswer = std::expected<ProbeResult, std::string>;

struct MediaProbeStep::State {
  JobControl control;
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<MediaProbeAnswer> answer;

  // The waiter tests the slot under the same mutex, so an answer set before wait() begins is still
  // seen and no wake-up is lost.
  void set(MediaProbeAnswer value) {
    std::lock_guard lock(mutex);
    answer = std::move(value);
    answered.notify_all();
  }
};

namespace {

// The probe's answer; a probe that threw is recorded as a crash and answers why, so that its
// waiter is never left without an answer.
MediaProbeAnswer probe_or_describe_failure(MediaEngine& engine, const MediaProbeRequest& request,
                                           JobControl& control) {
  // The forced-unwind clause has to stand before catch (...), which would otherwise swallow a
  // thread's cancellation and make the C++ runtime abort.
  try {
    return engine.run_probe(request, control);
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must go on unwinding
  } catch (const std::exception& error) {
    record_current_exception(crash_recorder());
    return std::unexpected(std::string("lookup failed: ") + error.what());
  } catch (...) {
    record_current_exception(crash_recorder());
    return std::unexpected(std::string("lookup failed: the lookup stopped unexpectedly"));
  }
}

}  // namespace

MediaProbeStep probe_media_step(Manager& manager, MediaProbeRequest request) {
  auto state = std::make_shared<MediaProbeStep::State>();
  auto engine = manager.media_engine();
  // The slot is filled before the step is handed out, so wait() returns without blocking.
  if (!engine) {
    state->set(std::unexpected(std::string(no_media_found)));
    return MediaProbeStep(std::move(state));
  }
  manager.runtime().spawn_blocking(
      [state, engine = std::move(engine), request = std::move(request)] {
        state->set(probe_or_describe_failure(*engine, request, state->control));
      });
  return MediaProbeStep(std::move(state));
}

void MediaProbeStep::cancel() {
  state_->control.kill_job();
}

MediaProbeAnswer MediaProbeStep::wait() {
  std::unique_lock lock(state_->mutex);
  state_->answered.wait(lock, [&] { return state_->answer.has_value(); });
  // The answer is moved out while the slot still counts as filled, so wait() is good for one call.
  return std::move(*state_->answer);
}

}  // namespace velmora
