// The program's own version text ("1.1.1"), as recorded in the first log line of a run and in
// crash records. A constant; safe from any thread and from a signal handler.
#pragma once

#include <string_view>

namespace velmora {

std::string_view program_version() noexcept;

}  // namespace velmora
