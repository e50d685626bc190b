#pragma once
// MediaProbeStep: the media probe of one link, run as a blocking task of the
// Manager's task runtime while the link probe asks the server itself. The
// link probe later waits for its answer or cancels it; a cancelled step's
// answer, should it still come, is dropped. Without an installed media
// engine the step answers at once that the link has no video or audio.
//
// start() any thread; cancel() and wait() from the thread that started it.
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
  static MediaProbeStep start(Manager& manager, MediaProbeRequest request);

  // Kills the probe (and its tool process); wait() must not follow.
  void cancel();

  // The probe's result or error text; "lookup failed: " and the reason when
  // the task itself failed.
  std::expected<ProbeResult, std::string> wait();

 private:
  struct State;
  explicit MediaProbeStep(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velmora
