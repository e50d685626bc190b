#pragma once
// ProbeCache: the newest probe results, kept between a probe and the add
// that names it by probe id. Oldest first; at most 20 entries and never two
// with the same probe id: storing a result drops any earlier one of its id,
// appends it as the newest and then drops the oldest beyond 20. A result
// that fell out makes a later add of it fail as expired.
//
// The cache lives in memory only. Its lock is held only for the insert or the
// search and copy; clone_probe() hands out a whole copy so that the add works
// without it. Safe for any number of threads.

#include <cstddef>
#include <deque>
#include <optional>
#include <string_view>

#include "manager/guarded.h"
#include "manager/probe_result.h"

namespace velmora {

class ProbeCache {
 public:
  static constexpr std::size_t capacity = 20;

  ProbeCache() : results_(LockRank::probe_cache) {}

  void store(ProbeResult result);

  // A copy of the cached result whose probe id equals `probe_id` byte for byte.
  std::optional<ProbeResult> clone_probe(std::string_view probe_id) const;

  std::size_t size() const;

 private:
  Guarded<std::deque<ProbeResult>> results_;
};

}  // namespace velmora
