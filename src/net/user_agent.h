#pragma once
// The User-Agent of the program's own requests: the setting when it is usable, else the
// built-in one. Pure functions.

#include <string_view>

namespace velmora {

inline constexpr std::string_view built_in_user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/142.0 Safari/537.36 Velmora/0.2";

// False when the text holds a control character other than tab, or DEL: such a value
// can't stand in a header.
bool is_usable_user_agent(std::string_view user_agent);

}  // namespace velmora
