/*
 * Tests each byte as unsigned, so UTF-8 bytes such as 0xC3 pass; empty text passes too.
 */
#include "net/user_agent.h"

#include <algorithm>

namespace velmora {

bool is_usable_user_agent(std::string_view user_agent) {
  return std::ranges::none_of(user_agent, [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace velmora
