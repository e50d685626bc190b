#pragma once
// How every part of the engine reads a response header value: as text only when each byte
// is visible ASCII or a tab, and as a number only when it is plain decimal digits. A value
// that fails the test counts as if the header were absent. Pure functions, any thread.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// True when every byte is 0x20 to 0x7E or a horizontal tab (an empty value passes).
bool is_header_text(std::string_view value);

// An optional leading "+", then ASCII digits and nothing else, at most 2^64 - 1.
std::optional<std::uint64_t> read_header_number(std::string_view text);

}  // namespace velmora
