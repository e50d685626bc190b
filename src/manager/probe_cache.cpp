/*
 * Each call holds the deque's lock for its whole body, so a store's erase, append and trim reach
 * other threads as one step.
 */
#include "manager/probe_cache.h"

#include <algorithm>

namespace velmora {

void ProbeCache::store(ProbeResult result) {
  auto results = results_.lock();
  // Erasing first lets a known id be replaced in a full cache without evicting another result.
  std::erase_if(*results, [&](const ProbeResult& r) { return r.probe_id == result.probe_id; });
  results->push_back(std::move(result));
  while (results->size() > capacity)
    results->pop_front();
}

std::optional<ProbeResult> ProbeCache::clone_probe(std::string_view probe_id) const {
  auto results = results_.lock();
  auto it = std::ranges::find(*results, probe_id, &ProbeResult::probe_id);
  if (it == results->end()) return std::nullopt;
  return *it;
}

std::size_t ProbeCache::size() const {
  return results_.lock()->size();
}

}  // namespace velmora
