/*
 * Words a JSON fault for display, adding its place only when known.
 */
#include "core/json/error.h"

#include <fmt/format.h>

namespace velmora::json {

std::string Error::text() const {
  if (!has_position()) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace velmora::json
