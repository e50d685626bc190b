#pragma once
// The option a list or batch add takes for a quality word, when the user picks no option
// himself:
//   "mp3"    the option with id "mp3", else the first audio option, else the first file option;
//   "audio"  the option with id "m4a", else the first audio option, else the first file option;
//   N        (decimal digits, an optional leading "+", fitting 32 bits) the tallest video option
//            not above N (one without a height counts 0; the later of equals), else the shortest
//            video option (one without a height counts tallest; the first of equals);
//   any other word ("best") the tallest video option (the later of equals).
// Without a video option the last two take the first file option, else the first option. None
// only when nothing fits. Pure; any thread.

#include <optional>
#include <span>
#include <string_view>

#include "manager/probe_result.h"

namespace velmora {

std::optional<ProbeOption> choose_option_for_quality(std::span<const ProbeOption> options,
                                                     std::string_view quality);

}  // namespace velmora
