#pragma once
// The segment plan of an HTTP download: the byte ranges that the workers fill, each on a
// connection of its own, and the rules that keep, make and split them.
//
// A plan covers the file from offset 0 without overlaps: one range per whole MiB of the file,
// at most one per allowed connection, the last taking the remainder; one open range when the
// size is unknown; one range when the server ignores byte ranges. The stored plan of a job is
// taken over as it is when a run resumes, unless the part file can no longer back its
// progress (missing, or shorter than what was recorded): then a fresh plan starts, rather
// than filling the gap with zeros. Ranges split off later are appended, never inserted, so
// indices stay stable while a plan runs. Pure functions; callers hold the plan's lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/fetch_job.h"
#include "engine/segment.h"

namespace velmora {

// The most connections one download uses.
inline constexpr std::uint32_t max_connections = 16;
// Each planned range holds at least this much; a split needs twice as much remaining.
inline constexpr std::uint64_t segment_unit = 1024 * 1024;

// Keeps or drops the job's stored segments and fills an empty list with a new plan; true
// when the plan is new (the part file must then be emptied). `part_file_length` is the part
// file's current length, none when it is missing.
bool plan_segments(FetchJob& job, std::optional<std::uint64_t> part_file_length);

// A new plan for the job's size, range support and connection count.
std::vector<Segment> make_plan(const FetchJob& job);

// How many workers a run starts: the job's connections (1 to 16) when the server honours
// ranges and the size is known, else 1.
std::uint32_t connection_limit(const FetchJob& job);

// Work stealing: halves the busy, closed, incomplete segment with the most remaining bytes
// (the later one on a tie) and appends the upper half as a new idle segment; its index, or
// none when that segment has fewer than 2 MiB remaining.
std::optional<std::size_t> split_largest_segment(std::vector<Segment>& segments,
                                                 const std::vector<bool>& busy);

}  // namespace velmora
