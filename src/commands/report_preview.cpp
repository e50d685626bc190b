/*
 * Builds the report shown before sending: it takes the language from a settings snapshot, copies
 * the caller's words into strings for the report log, and writes the result as JSON.
 */
#include "commands/report_preview.h"

namespace velmora {

Report build_report_preview(const ProblemReports& reports, const Manager& manager,
                            std::string_view kind, std::string_view message,
                            std::string_view email) {
  const std::string_view lang = report_language(manager.snapshot_settings().language);
  return reports.collect_report_log(
      {std::string(kind), std::string(message), std::string(email), std::string(lang)});
}

std::string reply_report_preview(const Report& report) {
  return write_report(report);
}

}  // namespace velmora
