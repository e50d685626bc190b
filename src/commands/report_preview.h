#pragma once
// The report preview of the window: the Report that sending the same words would send now, in
// the language of the live settings, and the command's reply to it.
// Any thread; only the settings lock is taken, for a snapshot.

#include <string>
#include <string_view>

#include "diagnostics/problem_reports.h"
#include "diagnostics/report.h"
#include "manager/manager.h"

namespace velmora {

// What collect_report_log builds for `kind`, `message` and `email`, in the report language of a
// settings snapshot (its `language` when "ar" or "en", else the desktop's).
Report build_report_preview(const ProblemReports& reports, const Manager& manager,
                            std::string_view kind, std::string_view message,
                            std::string_view email);

// The command's reply: the Report as its JSON object.
std::string reply_report_preview(const Report& report);

}  // namespace velmora
