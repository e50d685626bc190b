#include "manager/media_probe_step.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>

namespace velmora {

using MediaProbeAnswer = std::expected<ProbeResult, std::string>;

struct MediaProbeStep::State {
  JobControl control;
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<MediaProbeAnswer> answer;

  void set(MediaProbeAnswer value) {
    std::lock_guard lock(mutex);
    answer = std::move(value);
    answered.notify_all();
  }
};

namespace {

MediaProbeAnswer run_guarded(MediaEngine& engine, const MediaProbeRequest& request,
                             JobControl& control) {
  try {
    return engine.run_probe(request, control);
  } catch (const std::exception& error) {
    return std::unexpected(std::string("lookup failed: ") + error.what());
  } catch (...) {
    return std::unexpected(std::string("lookup failed: the lookup stopped unexpectedly"));
  }
}

}  // namespace

MediaProbeStep MediaProbeStep::start(Manager& manager, MediaProbeRequest request) {
  auto state = std::make_shared<State>();
  auto engine = manager.media_engine();
  if (!engine) {
    state->set(std::unexpected(std::string(no_media_found)));
    return MediaProbeStep(std::move(state));
  }
  manager.runtime().spawn_blocking(
      [state, engine = std::move(engine), request = std::move(request)] {
        state->set(run_guarded(*engine, request, state->control));
      });
  return MediaProbeStep(std::move(state));
}

void MediaProbeStep::cancel() {
  state_->control.kill_job();
}

MediaProbeAnswer MediaProbeStep::wait() {
  std::unique_lock lock(state_->mutex);
  state_->answered.wait(lock, [&] { return state_->answer.has_value(); });
  return std::move(*state_->answer);
}

}  // namespace velmora
