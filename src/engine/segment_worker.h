#pragma once
// The segment worker: one of the up to 16 tasks that fill a plan. It claims an idle segment
// of the shared TransferState (or, when none is left, splits the busy one with the most bytes
// remaining), fetches the missing bytes with one ranged GET, writes each chunk once, at its
// final offset, through the shared part file, charges it to the job's rate limiters, and
// records it. Every answer and failure becomes one AttemptOutcome: a finished segment, a stop,
// a back-off that halves the connection limit (429, 503, a crowded 403), a retry on the
// 1, 2, 4, 8, 16, 30 s schedule (nine failures in a row end the job; an attempt that added
// bytes to its range before it failed starts the count again), or a failure that retrying
// can't mend. A whole body sent for a ranged request becomes a restart request: `Changed`
// when bytes of this copy were on disk and the job had a validator, else `RangeIgnored`. A
// range whose Content-Range names a size other than the plan's is `Changed` too: it comes
// from another copy of the file.
//
// download_segment blocks its thread until the worker ends; it reports nothing itself: the
// first error or restart request recorded in the state decides the run. The state's lock is
// taken only for bookkeeping; the limiters are charged outside it; every wait (the head,
// each chunk, a limiter sleep, a back-off or retry sleep) races the job's cancellation.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/link.h"
#include "engine/engine_timings.h"
#include "engine/job_control.h"
#include "engine/part_file.h"
#include "engine/transfer_state.h"
#include "net/header_list.h"
#include "net/http_client.h"
#include "net/validator.h"

namespace velmora {

// What every worker of a run asks for: the job's address, its headers with the download's
// Cookie and login appended, and its validator. Shared read-only by the workers.
struct SegmentSource {
  Link url;
  HeaderList headers;
  std::optional<Validator> validator;
};

struct AttemptOutcome {
  enum class Kind : std::uint8_t {
    finished,  // the segment is complete, or its body ended cleanly
    stop,      // cancelled, or another outcome already decides the run
    back_off,  // the server asked for less traffic
    retry,     // a failure worth trying again
    fail,      // a failure that retrying can't mend
  };
  Kind kind = Kind::finished;
  std::uint64_t seconds = 0;  // back_off
  std::string text;           // retry and fail
};

void download_segment(const HttpClient& client, const SegmentSource& source, const PartFile& file,
                      TransferState& state, JobControl& control, const EngineTimings& timings);

// Seconds to back off for a 429 or 503: Retry-After as a plain number, at most 60; 2 when it
// is missing or not a number (a date, for one).
std::uint64_t retry_after_seconds(const HeaderList& headers);

// Whether a 206's Content-Range begins at `offset` (only the first byte position counts).
bool content_range_starts_at(const HeaderList& headers, std::uint64_t offset);

// The sleep after a segment's `failures`-th failure in a row.
std::chrono::nanoseconds retry_wait(std::uint32_t failures, const EngineTimings& timings);

}  // namespace velmora
