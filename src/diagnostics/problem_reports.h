#pragma once
// Problem reports: building the report the window previews and sending a report to the maker's
// report service.
//
// Sending POSTs the report as JSON to the service's base address (trailing slashes removed)
// followed by "/report", with one time limit on the whole request. The service is reached over
// HTTPS only; plain http is allowed only by an explicit switch that tests use for a loopback
// collector. A 2xx answer accepts the report: its reference is the string `ref` of a JSON object
// answer (else empty), "problem report sent: REF" goes to the log, and an accepted crash report
// deletes the crash record, but only when the record is still the one that was sent (same
// `at`): a crash recorded meanwhile stays for its own report. Any other status refuses the
// report, with the answer's string `message` when there is one (else "The server answered N.")
// and an error line in the log. A request that gets no answer fails with "Couldn't reach HOST: "
// and the transport's sentence, and writes no log line. Nothing is queued or retried; a failed
// send leaves the crash record as it was.
//
// A window's preview is sent as it stands (with the current machine id) only when its kind, its
// message and its e-mail address all match the request's, so a text edited after previewing is
// never lost; otherwise a fresh report is built. Building never fails: missing log files, a
// missing crash record or data folder leave their fields empty.
//
// A ProblemReports is immutable: any number of threads may build and send at once. Sending
// blocks for the network, so callers run it on a task thread of their own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "diagnostics/crash_recorder.h"
#include "diagnostics/report.h"
#include "net/http_client.h"

namespace velmora {

struct ReportService {
  // An https:// address, from the program's configuration.
  std::string base_address;
  std::chrono::milliseconds timeout{30'000};
  // For tests only: a loopback collector over plain http.
  bool allow_plain_http_for_tests = false;
};

// What every report of this run says about the computer.
struct ReportFacts {
  std::string machine_id;  // machine_id.h
  std::string os_version;  // describe_windows_version()
};

// One report as the window asks for it.
struct ReportRequest {
  std::string kind;     // "crash" for a crash report; anything else is a problem report
  std::string message;  // as typed
  std::string email;    // as typed
  std::string lang;     // report_language()
};

class ProblemReports {
 public:
  // The crash record, the log files and the log lines of sending are the recorder's.
  ProblemReports(ReportService service, ReportFacts facts,
                 CrashRecorder& recorder = crash_recorder());

  // A fresh report for `request`: its texts, the crash text of a crash report and the log tail.
  Report collect_report_log(const ReportRequest& request) const;

  // The service's reference, or the sentence for the user.
  std::expected<std::string, std::string> send(const HttpClient& client,
                                               const ReportRequest& request,
                                               const std::optional<Report>& preview) const;

  // The host named in "Couldn't reach HOST: ...".
  const std::string& service_host() const { return host_; }
  // Where the crash record a crash report is made from lives.
  CrashRecorder& recorder() const { return recorder_; }

 private:
  // A report and the `at` of the crash record its error text was made from.
  struct Chosen {
    Report report;
    std::optional<std::uint64_t> crash_at;
  };
  Chosen build(const ReportRequest& request) const;
  Chosen choose(const ReportRequest& request, const std::optional<Report>& preview) const;
  std::expected<HttpResponse, NetError> post(const HttpClient& client, std::string body) const;
  void forget_sent_crash(std::optional<std::uint64_t> crash_at) const;

  ReportService service_;
  ReportFacts facts_;
  CrashRecorder& recorder_;
  std::string address_;
  std::string host_;
};

}  // namespace velmora
