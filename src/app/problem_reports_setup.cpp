/*
 * Builds the problem-report service from the configuration in one step: address and plain-HTTP
 * switch go into one value, machine id and system description into another, and both are moved
 * into the shared object.
 */
#include "app/problem_reports_setup.h"

#include "diagnostics/machine_id.h"
#include "system/version_text.h"

namespace velmora {

std::shared_ptr<ProblemReports> make_problem_reports(const AppContext& context) {
  ReportService service;
  service.base_address = context.services.report_base;
  service.allow_plain_http_for_tests = context.services.reports_over_plain_http;
  ReportFacts facts{machine_id(FileMachineIdSource(), context.services.machine_id_salt),
                    describe_windows_version()};
  return std::make_shared<ProblemReports>(std::move(service), std::move(facts));
}

}  // namespace velmora
