#include "diagnostics/problem_reports.h"

#include <gtest/gtest.h>

#include "diagnostics/report_contents.h"
#include "report_fixture.h"

namespace velmora {
namespace {

class ReportCollectTest : public test::ReportFixture {};

TEST_F(ReportCollectTest, ReportCarriesTheRunsFactsAndTheUsersCleanedTexts) {
  test::write_file(folder / log_file_name, "2024-05-01T09:00:00Z [info] started\n");
  const std::string message = "   " + std::string(2500, 'm');
  const std::string email = std::string(300, 'e') + "@example.com";

  const Report report = reports().collect_report_log({"problem", message, email, "ar"});
  EXPECT_EQ(report, (Report{std::string(test::test_machine_id), "1.1.1", std::string(test::test_os),
                            "problem", std::string(2000, 'm'), std::string(254, 'e'), std::nullopt,
                            "2024-05-01T09:00:00Z [info] started\n", "ar"}));
}

TEST_F(ReportCollectTest, CrashTextOnlyForACrashReportWithARecord) {
  const Crash crash{1714550000000, "1.1.1", "panic in thread 'main': boom"};
  struct Case {
    const char* kind;
    bool record;
    std::string kind_sent;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"crash", true, "crash", crash_report_text(crash)},
      {"crash", false, "crash", std::nullopt},
      {"Crash", true, "problem", std::nullopt},
      {"problem", true, "problem", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + (c.record ? " with record" : " without record"));
    recorder.remove();
    if (c.record) store_crash(crash);
    const Report report = reports().collect_report_log({c.kind, "", "", "en"});
    EXPECT_EQ(report.kind, c.kind_sent);
    EXPECT_EQ(report.error, c.error);
  }
}

TEST_F(ReportCollectTest, WithoutADataFolderTheFileFieldsAreEmpty) {
  ProgramLog no_folder_log{clock};
  CrashRecorder no_folder{no_folder_log, clock};
  const ProblemReports without(ReportService{}, ReportFacts{"m", "os"}, no_folder);
  const Report report = without.collect_report_log({"crash", "hi", "", "en"});
  EXPECT_EQ(report.error, std::nullopt);
  EXPECT_EQ(report.log, "");
  EXPECT_EQ(report.message, "hi");
}

}  // namespace
}  // namespace velmora
