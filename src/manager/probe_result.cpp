/*
 * Finds a format choice by linear search and returns it by value, so it outlives the probe result
 * it came from.
 */
#include "manager/probe_result.h"

#include <algorithm>

namespace velmora {

std::optional<ProbeOption> clone_format_option(const ProbeResult& result,
                                               std::string_view option_id) {
  auto it = std::ranges::find(result.options, option_id, &ProbeOption::id);
  if (it == result.options.end()) return std::nullopt;
  return *it;
}

}  // namespace velmora
