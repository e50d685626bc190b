#pragma once
// probe_media_step: the media probe of one link, run as a blocking task of
// the Manager's task runtime while the link probe asks the server itself. It
// hands back a MediaProbeStep, with which the link probe later waits for the
// answer or cancels it; a cancelled step's answer, should it still come, is
// dropped. Without an installed media engine the step answers at once that
// the link has no video or audio.
//
// probe_media_step() any thread; cancel() and wait() from the thread that
// started it.
// The task holds only the engine and its own state, so it may outlive the
// step object (a caller that gives up no longer waits for it).

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "manager/manager.h"
#include "manager/media_engine.h"
#include "manager/probe_result.h"

namespace velmora {

// The answer when no media tool can look at a link.
inline constexpr std::string_view no_media_found = "No video or audio was found at that link.";

class MediaProbeStep {
 public:
  // Kills the probe (and its tool process); wait() must not follow.
  void cancel();

  // The probe's result or error text; "lookup failed: " and the reason when
  // the task itself failed.
  std::expected<ProbeResult, std::string> wait();

 private:
  friend MediaProbeStep probe_media_step(Manager& manager, MediaProbeRequest request);
  struct State;
  explicit MediaProbeStep(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Starts the media probe of `request` as a task of its own.
MediaProbeStep probe_media_step(Manager& manager, MediaProbeRequest request);

}  // namespace velmora
