#pragma once
// TransferState: the run-time form of one segment plan, shared by reference count between
// the download job, its segment workers and its progress ticker. One is made each time a
// plan starts to run; a restart makes a new one.
//
// Every field sits behind `mutex`, and the lock is held for bookkeeping only (claiming a
// segment, placing and recording a chunk, an attempt's outcome, a snapshot): never across a
// network wait, a file write or a sleep. The segment list grows only at its end (a split
// appends) or is emptied whole, so an index held across an unlocked stretch stays valid or
// falls off the end.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/fetch_job.h"
#include "engine/http_engine.h"
#include "engine/segment.h"
#include "net/validator.h"

namespace velmora {

// Why the plan must start over; `total` is the whole-body length the answer stated exactly.
struct RestartRequest {
  // A request carrying If-Range got the whole body while bytes of the job were on disk: the
  // server's copy changed.
  struct Changed {
    std::optional<std::uint64_t> total;
    std::optional<Validator> validator;
    friend bool operator==(const Changed&, const Changed&) = default;
  };
  // A ranged request got the whole body in any other case: the server ignores ranges.
  struct RangeIgnored {
    std::optional<std::uint64_t> total;
    friend bool operator==(const RangeIgnored&, const RangeIgnored&) = default;
  };

  std::variant<Changed, RangeIgnored> why;
  friend bool operator==(const RestartRequest&, const RestartRequest&) = default;
};

struct TransferState {
  std::mutex mutex;
  std::optional<std::uint64_t> total;     // 0 once an open range ended with no byte
  std::optional<RestartRequest> restart;  // the first request only
  std::vector<Segment> segments;
  std::vector<bool> busy;              // per segment: a worker fetches it now
  std::vector<std::uint32_t> retries;  // per segment: failed attempts since its last success
  std::optional<std::string> error;    // the first error that ended a worker for good
  std::uint32_t limit = 1;             // most segments fetched at once
  bool ranges = false;
  bool restarted = false;  // this plan runs because the server's copy changed earlier

  // The helpers below expect `mutex` held.
  std::uint64_t downloaded() const;
  std::uint32_t busy_count() const;
  TransferSnapshot snapshot(std::optional<double> speed) const;
};

std::shared_ptr<TransferState> new_transfer_state(const FetchJob& job, std::uint32_t limit,
                                                  bool restarted);

}  // namespace velmora
