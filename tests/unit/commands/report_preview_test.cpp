/*
 * Builds a report preview from the manager's live settings, the message and the program log, and
 * compares every field of it. It also checks that the reply sent to the window is the same JSON
 * that write_report gives.
 */
#include "commands/report_preview.h"

#include <gtest/gtest.h>

#include <fstream>

#include "manager/manager_parts.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

class ReportPreviewTest : public test::ManagerFixture {
 protected:
  // The log line is written by hand, so the log part of the report is known in full.
  ReportPreviewTest() {
    log.set_folder(folder.path());
    std::ofstream(folder / "velmora.log") << "2024-05-01T09:00:00Z [info] started\n";
  }

  ProgramLog log{clock};
  CrashRecorder recorder{log, clock};
  ProblemReports reports{ReportService{}, ReportFacts{"m1", "Debian 12"}, recorder};
};

TEST_F(ReportPreviewTest, TheLiveLanguageSettingChoosesTheReportsLanguage) {
  auto manager = make_manager();
  ManagerParts::settings(*manager).lock()->language = "ar";
  const Report report = build_report_preview(reports, *manager, "problem", "  It stalls. ", "");
  EXPECT_EQ(report, (Report{"m1", "1.1.1", "Debian 12", "problem", "It stalls.", "", std::nullopt,
                            "2024-05-01T09:00:00Z [info] started\n", "ar"}));
  EXPECT_EQ(reply_report_preview(report), write_report(report));

  // The change goes straight into the live settings and the next preview follows it, so the
  // language is read anew for each report.
  ManagerParts::settings(*manager).lock()->language = "en";
  EXPECT_EQ(build_report_preview(reports, *manager, "crash", "", "").lang, "en");
}

}  // namespace
}  // namespace velmora
