// The update commands through the dispatcher, over a scripted updater and a real Manager whose
// jobs run on the fake engines; the change notes against a loopback service.

#include "commands/update_commands.h"

#include <gtest/gtest.h>

#include <latch>

#include "commands/app_update.h"
#include "manager/manager_parts.h"
#include "manager/settings_apply.h"
#include "settings/settings_json.h"
#include "unit/commands/commands_fixture.h"
#include "unit/commands/fake_app_updater.h"
#include "unit/diagnostics/report_collector.h"

namespace velmora {
namespace {

using test::offer_of;
using test::ReplySlot;

// Tests set fields of the shared script to choose what the next check, download or install does,
// then read from it which steps were taken.
class UpdateCommandsTest : public test::CommandsFixture {
 protected:
  void SetUp() override {
    CommandsFixture::SetUp();
    // A direct client, so that a proxy set on the machine does not come between the tests and the
    // loopback service.
    manager->replace_http_client(build_http_client({.direct = true}));
    // The service keeps using the script it is given here, so a change to the script between two
    // calls takes effect on the next one.
    host.updates = test::fake_update_service(script);
  }

  // Starts download 1 and waits until its job runs.
  void start_a_download() {
    add_file(1);
    pump_queue(manager);
    // An ASSERT in a helper returns from the helper alone; the test itself would go on after a
    // failure here.
    ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  }
  bool job_stopped(std::uint64_t id) const {
    // The lock is held until the function returns, because the hooks call this from the installing
    // task while the job may be changing. at() throws for an id that was never added.
    auto downloads = ManagerParts::downloads(*manager).lock();
    const auto& control = downloads->at(id).control;
    // A download without a control has no job any more and counts as stopped.
    return !control || control->cancelled();
  }
  // For an installation that goes ahead: the task ends without answering.
  void expect_no_answer(ReplySlot& slot) {
    // The count means something only after the background work has ended; looked at earlier, a
    // late answer would be missed.
    ASSERT_TRUE(host.runtime().wait_blocking_idle(std::chrono::seconds(10)));
    EXPECT_EQ(slot.count(), 0u);
  }

  std::shared_ptr<test::FakeUpdateScript> script = std::make_shared<test::FakeUpdateScript>();
};

TEST_F(UpdateCommandsTest, CheckRepliesTheOfferNothingOrWhyNot) {
  script->check = offer_of("1.2.0");
  EXPECT_EQ(call("app_update_check"),
            resolved(R"({"version":"1.2.0","current":"1.1.1","notes":"Notes."})"));
  // An offer without notes still carries the key, with null as its value.
  script->check = offer_of("1.2.0", std::nullopt);
  EXPECT_EQ(call("app_update_check"),
            resolved(R"({"version":"1.2.0","current":"1.1.1","notes":null})"));
  // No offer is a success with null; the failure below is an unexpected value and becomes an error
  // with a sentence in front.
  script->check = std::nullopt;
  EXPECT_EQ(call("app_update_check"), resolved("null"));
  script->check = std::unexpected(std::string("Couldn't connect to the server."));
  EXPECT_EQ(call("app_update_check"),
            rejected_error("error", "Couldn't check for updates: Couldn't connect to the server."));
  // The check result set above is still a failure, yet the reply is the setup error alone, without
  // the "Couldn't check" prefix: the setup is tried first.
  script->setup_error = "This build of Velmora has no update key.";
  EXPECT_EQ(call("app_update_check"),
            rejected_error("error", "This build of Velmora has no update key."));
}

TEST_F(UpdateCommandsTest, JobsStopOnlyOnceAVerifiedPackageIsReadyThenTheProgramRestarts) {
  start_a_download();
  script->check = offer_of("1.2.0");
  // The total is unknown in the first two steps and known in the last, so both forms of the event
  // are covered.
  script->progress = {{100, std::nullopt}, {250, std::nullopt}, {300, 300}};
  bool running_while_downloading = false;
  bool stopped_at_install = false;
  // The hooks look at job 1 from inside the two steps. It must still run while the package
  // downloads and must be stopped by the time the install begins, so that a download error costs
  // the user nothing.
  script->during_download = [&] { running_while_downloading = !job_stopped(1); };
  script->during_install = [&] { stopped_at_install = job_stopped(1); };

  ReplySlot slot;
  auto invocation = test::make_call("app_update_install", "{}", slot);
  ASSERT_TRUE(handle_invoke(host, invocation));
  // Also waits for the task to end, which makes the plain bools and the recorded steps below ready
  // to read.
  expect_no_answer(slot);
  // The order matters as much as the set: a restart before the install would start the old program
  // again.
  EXPECT_EQ(script->recorded(),
            (std::vector<std::string>{"check", "download", "install", "restart"}));
  EXPECT_TRUE(running_while_downloading);
  EXPECT_TRUE(stopped_at_install);
  // The job was stopped for the update, and its download ends as paused, not as failed.
  EXPECT_TRUE(wait_state(1, DownloadState::paused));
  EXPECT_EQ(
      host.recorded_events().payloads("app-update-progress"),
      (std::vector<std::string>{R"({"done":100,"total":null})", R"({"done":250,"total":null})",
                                R"({"done":300,"total":300})"}));
}

TEST_F(UpdateCommandsTest, AFailedStepAnswersWhyAndLeavesTheProgramRunning) {
  start_a_download();
  script->check = std::nullopt;
  // With nothing offered, an install request is a success that does nothing.
  EXPECT_EQ(call("app_update_install"), resolved("null")) << "nothing offered";

  // The same failure as in app_update_check, but here the text comes without the "Couldn't check
  // for updates" prefix.
  script->check = std::unexpected(std::string("Couldn't connect to the server."));
  EXPECT_EQ(call("app_update_install"), rejected_error("error", "Couldn't connect to the server."));

  script->check = offer_of("1.2.0");
  // A package that fails its signature is reported as a download failure, so the install step is
  // not reached and the jobs are left alone.
  script->download_error = "The signature is from another key.";
  EXPECT_EQ(call("app_update_install"),
            rejected_error("error", "Update download failed: The signature is from another key."));
  EXPECT_FALSE(job_stopped(1)) << "a failed download leaves the downloads running";

  // The script keeps its errors until they are reset; without this the download would fail again
  // and the install error would not be seen.
  script->download_error.reset();
  script->install_error = "Couldn't put the new version in place: Permission denied";
  EXPECT_EQ(call("app_update_install"),
            rejected_error("error", "Couldn't put the new version in place: Permission denied"));
  EXPECT_EQ(script->count("restart"), 0) << "a failed update never restarts";
  // Of the four attempts so far, the first three ended before the install: nothing offered, a
  // failed check, a failed download.
  EXPECT_EQ(script->count("install"), 1);

  // Every attempt cleared the installing flag: the next one goes ahead.
  script->install_error.reset();
  // Uses a slot of its own instead of call(), which would wait for an answer that a successful
  // installation does not give.
  ReplySlot slot;
  auto invocation = test::make_call("app_update_install", "{}", slot);
  ASSERT_TRUE(handle_invoke(host, invocation));
  expect_no_answer(slot);
  EXPECT_EQ(script->recorded().back(), "restart");
}

TEST_F(UpdateCommandsTest, ASecondInstallationWhileOneIsAtWorkIsRefused) {
  script->check = offer_of("1.2.0");
  // One latch tells the test that the download has begun, the other holds the download there. The
  // hook captures both by reference, so the task must end before this function does.
  std::latch downloading(1), release(1);
  // This hook may run just once: counting a latch below zero is undefined. The second installation
  // has to be refused before its download.
  script->during_download = [&] {
    downloading.count_down();
    release.wait();
  };
  ReplySlot first;
  auto invocation = test::make_call("app_update_install", "{}", first);
  ASSERT_TRUE(handle_invoke(host, invocation));
  // Without this wait the second request could arrive before the first one is at work, and the
  // outcome would depend on timing.
  downloading.wait();
  EXPECT_EQ(call("app_update_install"),
            rejected_error("error", "The update is already being installed."));
  EXPECT_EQ(call("app_update_check"),
            resolved(R"({"version":"1.2.0","current":"1.1.1","notes":"Notes."})"))
      << "checking still works";
  // Lets the first installation go on; until then its task stays blocked and the wait for idle
  // below would run out.
  release.count_down();
  expect_no_answer(first);
  EXPECT_EQ(script->recorded().back(), "restart");
}

TEST_F(UpdateCommandsTest, SkippingAVersionKeepsItInTheSettings) {
  const CommandReply reply = call_now("app_update_skip", R"({"version": "1.2.0"})");
  ASSERT_TRUE(reply.ok) << reply.json;
  // The reply carries the whole new settings, and the manager must hold the same value, not just
  // the reply.
  EXPECT_EQ(read_reply<Settings>(reply).skip_version, "1.2.0");
  EXPECT_EQ(manager->snapshot_settings().skip_version, "1.2.0");
  EXPECT_EQ(call_now("app_update_skip", "{}"),
            rejected_text("invalid args `version` for command `app_update_skip`: command "
                          "app_update_skip missing required key version"));
}

TEST_F(UpdateCommandsTest, ChangeNotesComeFromTheServiceOrAreEmpty) {
  // The unknown key "x" and the empty lists have to come back unchanged, as the entries are handed
  // on as they are.
  constexpr std::string_view entries =
      R"([{"version":"1.2.0","date":"2025-06-01","added":["Queues"],"fixed":[],"removed":[],"x":1}])";
  // One row holds the service's answer, the arguments of the command, the request line target
  // expected at the service and the expected reply.
  struct Case {
    test::CollectorAnswer answer;
    std::string args;
    std::string target;
    std::string reply;
  };
  // The first three rows cover the address: no "after" and a null one both mean the running
  // version 1.1.1, and a blank in the value is sent as "+". The other four cover answers that give
  // an empty list instead of an error: a 404 even with entries in it, a bare array without the
  // "entries" key, entries that are an object, and text that is not JSON.
  const Case cases[] = {
      {{200, R"({"entries":)" + std::string(entries) + "}"},
       "{}",
       "/changelog?lang=en&after=1.1.1",
       std::string(entries)},
      {{200, R"({"entries":[]})"},
       R"({"after": "1.0.0 beta"})",
       "/changelog?lang=en&after=1.0.0+beta",
       "[]"},
      {{200, R"({"entries":[]})"}, R"({"after": null})", "/changelog?lang=en&after=1.1.1", "[]"},
      {{404, R"({"entries":[1]})"}, "{}", "/changelog?lang=en&after=1.1.1", "[]"},
      {{200, std::string(entries)}, "{}", "/changelog?lang=en&after=1.1.1", "[]"},
      {{200, R"({"entries":{}})"}, "{}", "/changelog?lang=en&after=1.1.1", "[]"},
      {{200, "not json"}, "{}", "/changelog?lang=en&after=1.1.1", "[]"},
  };
  // The language goes into the address, so it is fixed to get "lang=en" whatever the default is.
  Settings english = manager->snapshot_settings();
  english.language = "en";
  apply_settings(manager, english);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.answer.body);
    // A new collector for each row, so that exactly one request can be expected in it.
    test::ReportCollector service(c.answer);
    test::FakeCommandHost other;
    other.states().manage(manager);
    // The collector's address ends in "//": a single "/" goes before "changelog".
    other.updates = test::fake_update_service(script, service.base_address());
    ReplySlot slot;
    auto invocation = test::make_call("app_changelog", c.args, slot);
    ASSERT_TRUE(handle_invoke(other, invocation));
    EXPECT_EQ(slot.wait(), resolved(c.reply));
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].method, "GET");
    EXPECT_EQ(service.requests()[0].target, c.target);
  }

  // Nobody listens on this port, so the connection is refused.
  const std::uint16_t closed = test::unused_loopback_port();
  test::FakeCommandHost unreachable;
  unreachable.states().manage(manager);
  unreachable.updates =
      test::fake_update_service(script, "http://127.0.0.1:" + std::to_string(closed));
  ReplySlot slot;
  auto invocation = test::make_call("app_changelog", "{}", slot);
  ASSERT_TRUE(handle_invoke(unreachable, invocation));
  EXPECT_EQ(slot.wait(), resolved("[]")) << "a service that can't be reached is no error";

  test::FakeCommandHost misconfigured;
  misconfigured.states().manage(manager);
  // Unlike a service that is down, a base that is no address at all is an error. The test pins the
  // code and leaves the wording of the message open.
  misconfigured.updates = test::fake_update_service(script, "no address");
  ReplySlot refused;
  auto bad = test::make_call("app_changelog", "{}", refused);
  ASSERT_TRUE(handle_invoke(misconfigured, bad));
  const CommandReply reply = refused.wait();
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.json.starts_with(R"({"code":"error","message":)")) << reply.json;
}

TEST(ChangelogAddressTest, OneSlashBeforeChangelogAndFormEncodedValues) {
  // Both slashes at the end of the base go and one is put back, while the path "velmora" stays.
  EXPECT_EQ(changelog_address("https://api.example.com/velmora//", "ar", "1.1.1"),
            "https://api.example.com/velmora/changelog?lang=ar&after=1.1.1");
  // Form encoding by bytes: the blank becomes "+", the two UTF-8 bytes of β become %CE%B2, and "&"
  // and "=" become %26 and %3D. Left as they are, those two would start a new parameter.
  EXPECT_EQ(changelog_address("https://api.example.com", "en", "1.0 β&x=1"),
            "https://api.example.com/changelog?lang=en&after=1.0+%CE%B2%26x%3D1");
  // An empty or unusable base gives no address, which the caller has to test for.
  EXPECT_FALSE(changelog_address("", "en", "1.1.1"));
  EXPECT_FALSE(changelog_address("not an address", "en", "1.1.1"));
}

}  // namespace
}  // namespace velmora
