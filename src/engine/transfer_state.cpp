/*
 * Builds a run's starting state from its job and condenses a running state into progress figures.
 * Both totals are recomputed on demand, so no separate counter can drift from the segments.
 */
#include "engine/transfer_state.h"

#include <algorithm>

namespace velmora {

std::uint64_t TransferState::downloaded() const {
  std::uint64_t sum = 0;
  for (const Segment& s : segments)
    sum += s.done;
  return sum;
}

std::uint32_t TransferState::busy_count() const {
  return static_cast<std::uint32_t>(std::ranges::count(busy, true));
}

// Takes no lock itself; the caller's single hold of the mutex keeps the sums consistent with the
// copied segments.
TransferSnapshot TransferState::snapshot(std::optional<double> speed) const {
  return {.total = total,
          .speed = speed,
          .segments = segments,
          .downloaded = downloaded(),
          .connections = busy_count(),
          .restarted = restarted};
}

std::shared_ptr<TransferState> new_transfer_state(const FetchJob& job, std::uint32_t limit,
                                                  bool restarted) {
  auto state = std::make_shared<TransferState>();
  state->total = job.total;
  state->segments = job.segments;
  // Index i means the same segment in all three lists, so they must grow together.
  state->busy.assign(job.segments.size(), false);
  state->retries.assign(job.segments.size(), 0);
  state->limit = limit;
  state->ranges = job.ranges;
  state->restarted = restarted;
  return state;
}

}  // namespace velmora
