// The checksum and problem-report commands through the dispatcher, over a real Manager, a
// report service with its own data folder and a loopback report collector.

#include "commands/report_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/parser.h"
#include "diagnostics/crash_recorder.h"
#include "manager/manager_parts.h"
#include "manager/settings_apply.h"
#include "unit/commands/commands_fixture.h"
#include "unit/diagnostics/report_collector.h"

namespace velmora {
namespace {

using test::ReplySlot;

// The time is in milliseconds since the Unix epoch: 1714550000000 is 2024-05-01T07:53:20Z, the
// moment the preview test looks for in the error text.
const Crash stored_crash{1714550000000, "1.1.1", "panic in thread 'main': boom"};

// Gives the tests a data folder that holds the crash record. The record is written straight to
// disk by store_crash, so no crash has to happen, and the commands are then judged by their reply
// and by whether the file is still there. A test calls use_service before it uses a report command
// on the fixture's host.
class ReportCommandsTest : public test::CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    manager->replace_http_client(build_http_client({.direct = true}));
    // The folder must exist before store_crash writes into it, since opening an output file
    // doesn't create its parent folders.
    std::filesystem::create_directories(data);
    log.set_folder(data);
    Settings settings = manager->snapshot_settings();
    // The reports carry this language, and the tests look for "ar" in both the preview and the
    // sent body.
    settings.language = "ar";
    apply_settings(manager, settings);
  }

  // The problem-report service, sending to `base`.
  void use_service(std::string base) {
    // Replaces the host's earlier service, so a test can turn to a new collector. Tests that send
    // nothing pass an address that is never contacted.
    host.reports = std::make_shared<ProblemReports>(
        ReportService{std::move(base), std::chrono::seconds(10), true},
        ReportFacts{"0123456789abcdef0123456789abcdef", "Test OS 1"}, recorder);
  }
  // The temporary stream closes at the end of the statement, so the record is complete on disk
  // before the next command reads it. An existing file is overwritten.
  void store_crash() { std::ofstream(data / crash_file_name) << write_crash_json(stored_crash); }
  bool crash_stored() const { return std::filesystem::exists(data / crash_file_name); }

  std::filesystem::path data = folder / "data";
  // log is declared before recorder because members are built in that order and recorder's
  // initializer uses log.
  ProgramLog log{clock};
  CrashRecorder recorder{log, clock};
};

TEST_F(ReportCommandsTest, ACrashRecordIsOfferedUntilDismissed) {
  use_service("https://127.0.0.1:1");
  EXPECT_EQ(call_now("report_pending"), resolved("null"));
  std::ofstream(data / crash_file_name) << "{not json";
  EXPECT_EQ(call_now("report_pending"), resolved("null")) << "an unreadable record counts as none";
  store_crash();
  // Asking for the record doesn't use it up; it stays until it is dismissed. Dismissing again,
  // with no file left, still replies null.
  EXPECT_EQ(call_now("report_pending"), resolved(write_crash_json(stored_crash)));
  EXPECT_EQ(call_now("report_dismiss"), resolved("null"));
  EXPECT_FALSE(crash_stored());
  EXPECT_EQ(call_now("report_dismiss"), resolved("null"));
  EXPECT_EQ(call_now("report_pending"), resolved("null"));
}

TEST_F(ReportCommandsTest, ThePreviewShowsEveryFieldThatWouldBeSent) {
  use_service("https://127.0.0.1:1");
  store_crash();
  // Trimming has to come before the cut to 2000 characters. Cutting first would keep the two
  // leading spaces and leave 1998 letters after the trim, not the 2000 expected below.
  const std::string message = "  " + std::string(3000, 'm') + "  ";
  const CommandReply reply =
      call_now("report_preview",
               fmt::format(R"({{"kind": "crash", "message": "{}", "email": " a@b.c "}})", message));
  const Report report = read_reply<Report>(reply);
  EXPECT_EQ(report.kind, "crash");
  EXPECT_EQ(report.message, std::string(2000, 'm'));
  EXPECT_EQ(report.email, "a@b.c");
  EXPECT_EQ(report.lang, "ar");
  EXPECT_EQ(report.machine, "0123456789abcdef0123456789abcdef");
  ASSERT_TRUE(report.error.has_value());
  // The error text is built from the stored record: its version, then its time turned from
  // milliseconds into UTC.
  EXPECT_TRUE(report.error->starts_with("Velmora 1.1.1 crashed at 2024-05-01T07:53:20Z\n"))
      << *report.error;
  // An empty email is accepted elsewhere in these tests, but the key itself must be present.
  EXPECT_EQ(call_now("report_preview", R"({"kind": "problem", "message": "x"})"),
            rejected_text("invalid args `email` for command `report_preview`: command "
                          "report_preview missing required key email"));
}

TEST_F(ReportCommandsTest, SendingRepliesTheReferenceAndAnAcceptedCrashReportEndsTheRecord) {
  test::ReportCollector collector({200, R"({"ref":"R-42"})"});
  use_service(collector.base_address());
  store_crash();
  const CommandReply preview =
      call_now("report_preview", R"({"kind": "crash", "message": "It closed.", "email": ""})");
  ASSERT_TRUE(preview.ok);
  // The preview reply is put back into the arguments as a JSON object, not as a quoted string, the
  // way the command expects it.
  EXPECT_EQ(call("report_send",
                 fmt::format(
                     R"({{"kind": "crash", "message": "It closed.", "email": "", "preview": {}}})",
                     preview.json)),
            resolved(R"("R-42")"));
  ASSERT_EQ(collector.requests().size(), 1u);
  EXPECT_EQ(collector.requests()[0].target, "/report");
  // Comparing the raw text, not parsed fields, proves that the user saw exactly what left the
  // machine.
  EXPECT_EQ(collector.requests()[0].body, preview.json) << "the previewed report is what is sent";
  EXPECT_FALSE(crash_stored());

  // Without a preview, a fresh report; a problem report never ends a crash record.
  store_crash();
  EXPECT_EQ(call("report_send",
                 R"({"kind": "problem", "message": "Slow.", "email": "", "preview": null})"),
            resolved(R"("R-42")"));
  ASSERT_EQ(collector.requests().size(), 2u);
  // There is no preview text to compare with this time, so single fields of the body are checked.
  auto sent = json::parse(collector.requests()[1].body);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->find("message")->as_string(), "Slow.");
  EXPECT_EQ(sent->find("lang")->as_string(), "ar");
  EXPECT_TRUE(crash_stored());
}

TEST_F(ReportCommandsTest, AFailedSendSaysWhyAndKeepsTheRecord) {
  store_crash();
  {
    // The collector refuses with status 429, and the message in its JSON body is passed on as the
    // error text.
    test::ReportCollector collector({429, R"({"message":"Too many reports today."})"});
    use_service(collector.base_address());
    EXPECT_EQ(call("report_send", R"({"kind": "crash", "message": "", "email": ""})"),
              rejected_error("error", "Too many reports today."));
  }
  // A second host with its own service covers the case where nothing answers. It shares the
  // manager, which must be registered as managed state for the command to find it, and it sends to
  // a port nobody listens on.
  test::FakeCommandHost other;
  other.states().manage(manager);
  const std::uint16_t closed = test::unused_loopback_port();
  other.reports = std::make_shared<ProblemReports>(
      ReportService{"http://127.0.0.1:" + std::to_string(closed), std::chrono::seconds(10), true},
      ReportFacts{"0123456789abcdef0123456789abcdef", "Test OS 1"}, recorder);
  ReplySlot slot;
  auto invocation =
      test::make_call("report_send", R"({"kind": "crash", "message": "", "email": ""})", slot);
  ASSERT_TRUE(handle_invoke(other, invocation));
  EXPECT_EQ(slot.wait(),
            rejected_error("error", "Couldn't reach 127.0.0.1: Couldn't connect to the server."));
  // The record has outlived both failures, so the report can be sent later.
  EXPECT_TRUE(crash_stored());
}

TEST_F(ReportCommandsTest, AFinishedFileIsCheckedAgainstAPastedChecksum) {
  use_service("https://127.0.0.1:1");
  add_file(1, "main", DownloadState::done);
  const std::filesystem::path file = folder / "file1.zip";
  std::ofstream(file) << "abc";
  {
    // The block releases the lock on the downloads before verify_checksum runs, since the command
    // has to look up the same download.
    auto downloads = ManagerParts::downloads(*manager).lock();
    downloads->at(1).info.file = file.string();
  }
  add_file(2, "main", DownloadState::paused);
  // SHA-256 of the three bytes "abc", the content of the file above. The pasted form below is in
  // capitals with spaces around it and still matches; the reply gives the digest in lower case.
  constexpr std::string_view sha256 =
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(
      call("verify_checksum",
           fmt::format(R"({{"id": 1, "expected": " {} "}})",
                       "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD")),
      resolved(fmt::format(R"({{"algorithm":"SHA256","actual":"{}","matches":true}})", sha256)));
  // The length of the pasted text picks the algorithm: 32 hex digits mean MD5. The last digit is 3
  // where the file's digest ends in 2, so the reply is a normal result with matches false, not an
  // error.
  EXPECT_EQ(
      call("verify_checksum", R"({"id": 1, "expected": "900150983cd24fb0d6963f7d28e17f73"})"),
      resolved(
          R"({"algorithm":"MD5","actual":"900150983cd24fb0d6963f7d28e17f72","matches":false})"));
  // "abc" consists of hex digits but has none of the lengths 32, 40 or 64.
  EXPECT_EQ(call("verify_checksum", R"({"id": 1, "expected": "abc"})"),
            rejected_error("error", "That doesn't look like an MD5, SHA-1 or SHA-256 checksum."));
  // Download 2 is paused and 99 doesn't exist; both give the same message.
  for (std::string_view id : {"2", "99"}) {
    EXPECT_EQ(call("verify_checksum", fmt::format(R"({{"id": {}, "expected": "{}"}})", id, sha256)),
              rejected_error("error", "The file isn't there (yet)."));
  }
  // Download 1 is still listed as done, so the file itself must be looked for on disk.
  std::filesystem::remove(file);
  EXPECT_EQ(call("verify_checksum", fmt::format(R"({{"id": 1, "expected": "{}"}})", sha256)),
            rejected_error("error", "The file isn't there (yet)."));
  EXPECT_EQ(call("verify_checksum", R"({"id": 1})"),
            rejected_text("invalid args `expected` for command `verify_checksum`: command "
                          "verify_checksum missing required key expected"));
}

}  // namespace
}  // namespace velmora
