#pragma once
// The problem-report service of the running program, from the configuration: the report
// service's address, this computer's salted id and the system's description. The App holds it
// from its start. Main thread, once.

#include <memory>

#include "app/app_context.h"
#include "diagnostics/problem_reports.h"

namespace velmora {

std::shared_ptr<ProblemReports> make_problem_reports(const AppContext& context);

}  // namespace velmora
