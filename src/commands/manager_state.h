#pragma once
// The Manager as an application state: commands know it as `downloads`.

#include "commands/app_states.h"
#include "manager/manager.h"

namespace velmora {

template <>
inline constexpr std::string_view app_state_name<Manager> = "downloads";

}  // namespace velmora
