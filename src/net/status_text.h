#pragma once
// The sentence shown for an answer whose status the engine does not accept, built from the
// reason phrase that the IANA HTTP status code registry gives the code, whatever phrase the
// server itself sent. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The registered phrase ("Not Found" for 404); none for an unregistered code.
std::optional<std::string_view> reason_phrase(std::uint16_t status);

// "The server answered 404 Not Found."; an unregistered code reads
// "The server answered 599 <unknown status code>."
std::string status_text(std::uint16_t status);

}  // namespace velmora
