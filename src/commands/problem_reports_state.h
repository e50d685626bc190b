#pragma once
// The problem-report service as an application state: commands know it as `reports`.

#include "commands/app_states.h"
#include "diagnostics/problem_reports.h"

namespace velmora {

template <>
inline constexpr std::string_view app_state_name<ProblemReports> = "reports";

}  // namespace velmora
