/*
 * Returns the VELMORA_VERSION text as a view, with nothing allocated.
 */
#include "diagnostics/program_version.h"

namespace velmora {

std::string_view program_version() noexcept {
  return VELMORA_VERSION;
}

}  // namespace velmora
