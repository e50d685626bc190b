// A problem-report service over a private data folder: its own log and crash recorder on a
// manual clock, so tests can plant log files and crash records and read the lines written.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "diagnostics/crash_recorder.h"
#include "diagnostics/problem_reports.h"
#include "test_support.h"

namespace velmora {

// Failed comparisons show the report as it is sent.
inline void PrintTo(const Report& report, std::ostream* out) {
  *out << write_report(report);
}

}  // namespace velmora

namespace velmora::test {

inline constexpr std::string_view test_machine_id = "0123456789abcdef0123456789abcdef";
inline constexpr std::string_view test_os = "Test OS 1 (kernel 6.1.0)";

class ReportFixture : public ::testing::Test {
 protected:
  static constexpr std::int64_t now_ms = 1714555800123;  // 2024-05-01T09:30:00.123Z

  ReportFixture() { log.set_folder(folder.path()); }

  ProblemReports reports(ReportService service = {}) {
    service.allow_plain_http_for_tests = true;
    return ProblemReports(std::move(service),
                          ReportFacts{std::string(test_machine_id), std::string(test_os)},
                          recorder);
  }
  void store_crash(const Crash& crash) {
    write_file(folder / crash_file_name, write_crash_json(crash));
  }
  std::vector<std::string> log_lines() const { return read_lines(folder / log_file_name); }

  TempFolder folder;
  ManualClock clock{now_ms};
  ProgramLog log{clock};
  CrashRecorder recorder{log, clock};
};

}  // namespace velmora::test
