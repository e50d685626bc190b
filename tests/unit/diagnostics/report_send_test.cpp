/*
 * Sends problem reports to a collector on the loopback address and checks both ends: what arrived
 * there, and what the caller, the log and the stored crash record show afterwards. The tests share
 * the fixture's folder, so a service made for one call sees the log lines and crash records left
 * by earlier steps; loops that compare whole logs or records clear them first. An expected report
 * is collected before the send, because sending can add a log line that a later report would pick
 * up.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/json/parser.h"
#include "diagnostics/problem_reports.h"
#include "diagnostics/report_contents.h"
#include "report_collector.h"
#include "report_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The two crashes differ in time and text, so the record left after a send tells which of them
// survived.
const Crash sent_crash{1714550000000, "1.1.1", "panic in thread 'main': boom"};
const Crash later_crash{1714550999000, "1.1.1", "panic in thread 'worker': later"};

class ReportSendTest : public test::ReportFixture {
 protected:
  // Builds a new service for each call, but over the fixture's one recorder and log, so their
  // state carries over from call to call. Without a preview the service has to build the report
  // itself.
  std::expected<std::string, std::string> send(const test::ReportCollector& collector,
                                               const ReportRequest& request,
                                               const std::optional<Report>& preview = {}) {
    return reports({collector.base_address()}).send(client, request, preview);
  }
  static Report sent_report(const test::ReportCollector& collector) {
    const auto requests = collector.requests();
    // This helper returns a value, which rules out the fatal ASSERT macros; with no request it
    // hands back an empty report, and the caller's comparison then fails as well.
    EXPECT_EQ(requests.size(), 1u);
    Report report;
    if (requests.empty()) return report;
    auto tree = json::parse(requests[0].body);
    EXPECT_TRUE(tree && read(*tree, report)) << requests[0].body;
    return report;
  }

  HttpClient client = build_http_client(HttpClientOptions{.direct = true});
};

TEST_F(ReportSendTest, AcceptedReportRepliesItsReference) {
  struct Case {
    int status;
    std::string body;
    std::string reference;
  };
  // The status alone decides acceptance. A body that is empty, not JSON, not an object, or has a
  // number as its reference still counts as success, with an empty reference.
  const Case cases[] = {
      {200, R"({"ref":"R-17","other":1})", "R-17"},
      {201, "", ""},
      {200, "not json", ""},
      {202, R"({"ref":17})", ""},
      {200, R"(["R-17"])", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The log is compared as a whole below, so the line from the previous case has to go first.
    std::filesystem::remove(folder / log_file_name);
    test::ReportCollector collector({c.status, c.body});
    const ReportRequest request{"problem", " It broke. ", "me@example.com", "en"};
    const Report expected = reports().collect_report_log(request);
    EXPECT_EQ(send(collector, request), c.reference);

    const auto requests = collector.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/report");
    EXPECT_EQ(requests[0].content_type, "application/json");
    EXPECT_EQ(requests[0].body, write_report(expected));
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "2024-05-01T09:30:00Z [info] problem report sent: " + c.reference});
  }
}

TEST_F(ReportSendTest, RefusedReportRepliesTheServicesMessage) {
  struct Case {
    int status;
    std::string body;
    std::string message;
  };
  // A string message is passed on as it stands, even when empty; a body without one gives a text
  // built from the status. A 302 counts as a refusal like the others. The log line holds the
  // status, not the service's message.
  const Case cases[] = {
      {400, R"({"message":"Too many reports today."})", "Too many reports today."},
      {422, R"({"message":""})", ""},
      {418, "short and stout", "The server answered 418."},
      {500, R"({"message":7})", "The server answered 500."},
      {302, "", "The server answered 302."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    std::filesystem::remove(folder / log_file_name);
    test::ReportCollector collector({c.status, c.body});
    EXPECT_EQ(send(collector, {"problem", "hi", "", "en"}), std::unexpected(c.message));
    EXPECT_EQ(log_lines(),
              std::vector<std::string>{"2024-05-01T09:30:00Z [error] problem report not sent: " +
                                       std::to_string(c.status)});
  }
}

TEST_F(ReportSendTest, ServiceOutOfReachNamesItsHostAndLogsNothing) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(test::unused_loopback_port());
  EXPECT_EQ(
      reports({closed}).send(client, {"problem", "hi", "", "en"}, std::nullopt),
      std::unexpected(std::string("Couldn't reach 127.0.0.1: Couldn't connect to the server.")));

  // This collector has to take the connection and then stay quiet, as the failure expected here is
  // a late answer and not a refused connection. The 300 ms limit keeps the wait short.
  test::ReportCollector silent({200, "", true});
  EXPECT_EQ(reports({silent.base_address(), 300ms}).send(client, {"problem", "hi", "", "en"}, {}),
            std::unexpected(
                std::string("Couldn't reach 127.0.0.1: The server took too long to answer.")));
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(ReportSendTest, PlainHttpServiceIsRefusedOutsideTests) {
  test::ReportCollector collector({200, R"({"ref":"R-1"})"});
  // Built directly, because the fixture's reports() switches on plain HTTP for its services.
  const ProblemReports real(ReportService{collector.base_address()}, ReportFacts{"m", "os"},
                            recorder);
  EXPECT_EQ(
      real.send(client, {"problem", "hi", "", "en"}, std::nullopt),
      std::unexpected(std::string(
          "Couldn't reach 127.0.0.1: The report service's address must begin with https://.")));
  EXPECT_TRUE(collector.requests().empty());
}

// A preview goes out only for the very request it was made for, so an edit made after
// previewing is never lost.
TEST_F(ReportSendTest, PreviewIsSentOnlyWhenKindMessageAndEmailAllMatch) {
  const ReportRequest previewed{"problem", " Downloads stall. ", "me@example.com", "en"};
  Report preview = reports().collect_report_log(previewed);
  // These values differ from what a newly built report would hold, so the received report shows
  // whether the preview or a new one was sent.
  preview.machine = "an older machine id";
  preview.log = "log as previewed";
  preview.lang = "ar";

  struct Case {
    const char* name;
    ReportRequest request;
    bool preview_sent;
  };
  // Texts are compared after trimming: " Downloads stall. " and "Downloads stall.\n" are the same
  // message, while one changed punctuation mark makes the preview stale.
  const Case cases[] = {
      {"same request", previewed, true},
      {"same texts, other blanks",
       {"problem", "Downloads stall.\n", " me@example.com", "en"},
       true},
      {"message edited", {"problem", "Downloads stall!", "me@example.com", "en"}, false},
      {"email edited", {"problem", "Downloads stall.", "you@example.com", "en"}, false},
      {"kind changed", {"crash", "Downloads stall.", "me@example.com", "en"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ReportCollector collector({200, ""});
    Report expected = reports().collect_report_log(c.request);
    ASSERT_TRUE(send(collector, c.request, preview).has_value());
    if (c.preview_sent) {
      expected = preview;
      // Even a matching preview goes out with the current machine id; its log and language stay as
      // previewed.
      expected.machine = std::string(test::test_machine_id);
    }
    EXPECT_EQ(sent_report(collector), expected);
  }
}

// An accepted crash report removes only the record it carried; a newer crash stays for its
// own report.
TEST_F(ReportSendTest, AcceptedCrashReportDeletesOnlyTheRecordItCarried) {
  struct Case {
    const char* name;
    const char* kind;
    int status;
    bool record_before;        // the record when the report is built
    bool crash_while_sending;  // a newer crash replaces it meanwhile
    bool from_preview;
    std::optional<Crash> left;
  };
  const Case cases[] = {
      {"crash report accepted", "crash", 200, true, false, false, std::nullopt},
      {"accepted from its preview", "crash", 200, true, false, true, std::nullopt},
      {"problem report accepted", "problem", 200, true, false, false, sent_crash},
      {"crash report refused", "crash", 503, true, false, false, sent_crash},
      {"newer crash meanwhile", "crash", 200, true, true, false, later_crash},
      {"newer crash after the preview", "crash", 200, true, true, true, later_crash},
      {"no record when built", "crash", 200, false, true, false, later_crash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.remove();
    if (c.record_before) store_crash(sent_crash);
    const ReportRequest request{c.kind, "It crashed.", "", "en"};
    std::optional<Report> preview;
    // Overwrites the stored record, so a deletion that didn't compare records would lose the newer
    // crash.
    auto new_crash = [&] {
      if (c.crash_while_sending) store_crash(later_crash);
    };
    // With a preview, the newer crash has to land between previewing and sending. Otherwise the
    // collector gets the callback, so that the crash lands after the report was built but before
    // the answer is handled.
    if (c.from_preview) {
      preview = reports().collect_report_log(request);
      new_crash();
    }
    test::ReportCollector collector({c.status, R"({"ref":"C-1"})"},
                                    c.from_preview ? std::function<void()>() : new_crash);
    (void)send(collector, request, preview);
    // With no record at build time the report carried none, so later_crash stays although a crash
    // report was accepted.
    EXPECT_EQ(recorder.read(), c.left);
  }
}

}  // namespace
}  // namespace velmora
