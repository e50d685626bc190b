/*
 * Decides which byte ranges a download works on. At the start of a run plan_segments keeps the
 * stored ranges or replaces them through make_plan; during the run split_largest_segment cuts a
 * busy range in two to give another worker something to do. Ranges are inclusive at both ends, so
 * neighbours differ by one.
 */
#include "engine/segment_plan.h"

#include <algorithm>

namespace velmora {
namespace {

std::uint64_t bytes_done(const std::vector<Segment>& segments) {
  std::uint64_t done = 0;
  for (const Segment& s : segments)
    done += s.done;
  return done;
}

// The part file must hold every recorded byte; a file that lost some cannot be resumed.
bool part_file_backs(const std::vector<Segment>& segments, std::optional<std::uint64_t> length) {
  for (const Segment& s : segments) {
    // A range without progress needs nothing from the file, so a short or missing file does not
    // matter to it.
    if (s.done == 0) continue;
    if (!length || *length < s.start + s.done) return false;
  }
  return true;
}

}  // namespace

std::vector<Segment> make_plan(const FetchJob& job) {
  // An empty size must leave here too, since size - 1 below would wrap around.
  if (!job.total || *job.total == 0) return {Segment{0, Segment::open_end, 0}};
  const std::uint64_t size = *job.total;
  if (!job.ranges) return {Segment{0, size - 1, 0}};
  // With 4 connections and 2.5 MiB, size / segment_unit is 2, so n is 2 and each part has 1310720
  // bytes: 0 to 1310719 and 1310720 to 2621439. The inner maximums keep n at 1 or more, which the
  // division needs.
  const std::uint64_t n = std::min(std::max<std::uint64_t>(job.connections, 1),
                                   std::max<std::uint64_t>(size / segment_unit, 1));
  const std::uint64_t part = size / n;
  std::vector<Segment> plan;
  plan.reserve(n);
  for (std::uint64_t i = 0; i + 1 < n; ++i)
    plan.push_back({i * part, i * part + part - 1, 0});
  plan.push_back({(n - 1) * part, size - 1, 0});
  return plan;
}

bool plan_segments(FetchJob& job, std::optional<std::uint64_t> part_file_length) {
  const bool progress = bytes_done(job.segments) != 0;
  // Without ranges the server can only send the file from its first byte.
  if (progress && !job.ranges) job.segments.clear();
  if (progress && !part_file_backs(job.segments, part_file_length)) job.segments.clear();
  if (!job.segments.empty()) return false;
  job.segments = make_plan(job);
  return true;
}

std::uint32_t connection_limit(const FetchJob& job) {
  if (!job.ranges || !job.total) return 1;
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(job.connections, 1, max_connections));
}

std::optional<std::size_t> split_largest_segment(std::vector<Segment>& segments,
                                                 const std::vector<bool>& busy) {
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < segments.size() && i < busy.size(); ++i) {
    const Segment& s = segments[i];
    if (!busy[i] || s.is_open() || s.complete()) continue;
    // The >= lets a later segment win a tie.
    if (!chosen || s.remaining() >= segments[*chosen].remaining()) chosen = i;
  }
  if (!chosen || segments[*chosen].remaining() < 2 * segment_unit) return std::nullopt;
  Segment& old = segments[*chosen];
  // The cut lies in the middle of the missing bytes, not of the range. For 0 to 8 MiB - 1 with 2
  // MiB done, 6 MiB remain and mid is 5 MiB: the old range keeps 3 MiB to fetch and the new one
  // gets 3 MiB.
  const std::uint64_t mid = old.start + old.done + old.remaining() / 2;
  const std::uint64_t old_end = old.end;
  old.end = mid - 1;
  // The append may move the vector's storage, so `old` must not be used after it. The caller has
  // to grow its per-segment lists, such as `busy`, to match.
  segments.push_back({mid, old_end, 0});
  return segments.size() - 1;
}

}  // namespace velmora
