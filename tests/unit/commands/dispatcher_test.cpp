/*
 * Tests the path of a call from the page: its name is looked up in the command table, the row's
 * kind decides where the handler runs, the handler reads its state and arguments, and one reply
 * goes back. Built-in commands go through handle_invoke(); handlers made for the tests go straight
 * to run_command_row() with a row of their own. A ReplySlot collects the answer, and its count
 * shows whether one has come yet. The refusal texts are compared word for word, as the page
 * receives them.
 */
#include "commands/dispatcher.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <thread>

#include "commands/command_args.h"
#include "commands/command_reply.h"
#include "manager/download_request.h"
#include "unit/commands/fake_command_host.h"

namespace velmora {
namespace {

using test::FakeCommandHost;
using test::ReplySlot;

// The names differ from app_info in case, in a space at either end or in the underscore, and one
// is empty. For each the dispatcher returns false and leaves the slot unanswered, so the caller
// has to send the refusal.
TEST(DispatcherTest, NamesMatchExactly) {
  FakeCommandHost host;
  for (std::string name : {"App_info", "app_info ", " app_info", "appinfo", ""}) {
    ReplySlot slot;
    auto call = test::make_call(name, "{}", slot);
    EXPECT_FALSE(handle_invoke(host, call)) << name;
    EXPECT_EQ(slot.count(), 0u) << name;
  }
  // The name goes into the text untrimmed, which is why two spaces stand before "not found".
  EXPECT_EQ(unknown_command_text("start_queue "), "Command start_queue  not found");
}

TEST(DispatcherTest, EveryCommandRunsInItsKind) {
  using enum CommandKind;
  // Task commands wait on the network, a dialog or a file; the rest answer on the caller's thread.
  const std::pair<std::string_view, CommandKind> expected[] = {
      {"start_download", inline_},
      {"pause_download", sync},
      {"resume_download", inline_},
      {"cancel_download", sync},
      {"remove_download", sync},
      {"move_download", sync},
      {"list_downloads", sync},
      {"open_download", sync},
      {"reveal_download", sync},
      {"open_download_folder", sync},
      {"refresh_link", sync},
      {"recapture_link", sync},
      {"set_download_queue", inline_},
      {"set_download_limit", sync},
      {"save_login", sync},
      {"get_settings", inline_},
      {"set_settings", sync},
      {"default_download_dir", inline_},
      {"catch_defaults", sync},
      {"set_proxy_password", sync},
      {"has_proxy_password", sync},
      {"choose_folder", task},
      {"export_settings", task},
      {"import_settings", task},
      {"start_queue", inline_},
      {"stop_queue", inline_},
      {"running_queues", sync},
      {"cancel_when_done", inline_},
      {"probe_url", task},
      {"take_open_urls", sync},
      {"add_list", inline_},
      {"batch_add", sync},
      {"pick_link_list", task},
      {"subscriptions_list", sync},
      {"subscription_add", task},
      {"subscription_update", inline_},
      {"subscription_remove", sync},
      {"subscription_check", task},
      {"grabber_scan", task},
      {"grabber_stop", sync},
      {"tool_versions", task},
      {"ytdlp_status", task},
      {"ytdlp_check_now", task},
      {"ytdlp_roll_back", task},
      {"verify_checksum", task},
      {"report_pending", sync},
      {"report_preview", sync},
      {"report_send", task},
      {"report_dismiss", sync},
      {"extension_info", sync},
      {"open_extensions_page", inline_},
      {"open_extension_folder", inline_},
      {"app_info", inline_},
      {"app_update_check", task},
      {"app_update_install", task},
      {"app_update_skip", sync},
      {"app_changelog", task},
  };
  for (const auto& [name, kind] : expected) {
    auto row = std::ranges::find(command_table(), name, &CommandRow::name);
    // ASSERT ends the test here, because the next line would otherwise read through the end
    // iterator.
    ASSERT_NE(row, command_table().end()) << name;
    EXPECT_EQ(row->kind, kind) << name;
  }
  // The expected names are all different and each was found, so equal sizes prove that the table
  // has no further row. A new command therefore has to be added to the list above as well.
  EXPECT_EQ(command_table().size(), std::size(expected));
}

TEST(DispatcherTest, AppInfoIgnoresWhateverArgumentsCome) {
  FakeCommandHost host;
  // The command reads no argument, so even null or an array, which hold no keys, must not lead to
  // a refusal.
  for (std::string_view args : {"{}", R"({"x": 1})", "null", "[]"}) {
    ReplySlot slot;
    auto call = test::make_call("app_info", args, slot);
    ASSERT_TRUE(handle_invoke(host, call));
    EXPECT_EQ(slot.count(), 1u) << "inline commands answer before the dispatcher returns";
    CommandReply reply = slot.wait();
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, R"({"name":"Velmora","version":"1.1.1"})");
  }
}

// A state type of the test, registered under a parameter name of its own.
struct TestState {
  // This name appears as the field in the refusal when the state is not registered.
  static constexpr std::string_view app_state_name = "things";
  int value = 0;
};

struct ArgumentsSeen {
  std::uint64_t id = 0;
  std::optional<std::uint32_t> item;
  DownloadRequest request;
};

// Reads a state, then `id` (u64), `item` (optional u32) and `request` (a record), in that order.
void reading_command(CommandHost& host, CommandCall& call) {
  CommandArgs args(host, call);
  ArgumentsSeen seen;
  auto state = args.state<TestState>();
  // The || chain stops at the first read that fails, so one call gets one refusal and the order of
  // the reads decides which. With {"item": 1} both id and request are missing, but the reply
  // speaks of id.
  if (!state || !args.arg("id", seen.id) || !args.arg("item", seen.item) ||
      !args.arg("request", seen.request)) {
    // Nothing is resolved here: after a failed read the page gets the refusal text, and a value
    // would be a second answer.
    return;
  }
  // An item that was not given is written as -1, which no u32 can be, so id 7 without an item
  // gives [7,-1].
  call.reply.resolve(fmt::format("[{},{}]", seen.id, seen.item ? int(*seen.item) : -1));
}

struct ArgCase {
  std::string_view args;
  bool ok;
  std::string_view reply;
};

// Each case breaks one rule: a missing key, a wrong type, a value out of range or a missing field
// inside the record. The number 4294967296 is one more than a u32 holds, and 1.0 is refused for
// u64 although its value is whole. Where an earlier argument is sound, the refusal names the next
// one that fails.
TEST(DispatcherTest, ArgumentsAreReadByKeyInOrderWithTheRefusalTexts) {
  constexpr std::string_view request =
      R"("request": {"probeId": "p1", "optionId": "o", "dir": ""})";
  const ArgCase cases[] = {
      {R"({"item": 1})", false,
       R"("invalid args `id` for command `reading`: command reading missing required key id")"},
      {R"({"id": "5"})", false,
       R"("invalid args `id` for command `reading`: invalid type: string \"5\", expected u64")"},
      {R"({"id": -1})", false,
       R"("invalid args `id` for command `reading`: invalid value: integer `-1`, expected u64")"},
      {R"({"id": 1.0})", false,
       R"("invalid args `id` for command `reading`: invalid type: floating point `1.0`, expected u64")"},
      {R"({"id": null})", false,
       R"("invalid args `id` for command `reading`: invalid type: null, expected u64")"},
      {R"({"id": 1, "item": 4294967296})", false,
       R"("invalid args `item` for command `reading`: invalid value: integer `4294967296`, expected u32")"},
      {R"({"id": 1, "item": 2, "request": {}})", false,
       R"("invalid args `request` for command `reading`: missing field `probeId`")"},
      {R"({"id": 1, "item": 2})", false,
       R"("invalid args `request` for command `reading`: command reading missing required key request")"},
  };
  FakeCommandHost host;
  host.states().manage(std::make_shared<TestState>());
  for (const ArgCase& c : cases) {
    ReplySlot slot;
    auto call = test::make_call("reading", c.args, slot);
    // "reading" is not in the command table, so the row is built here and handed over without a
    // lookup by name.
    run_command_row({"reading", CommandKind::sync, reading_command}, host, call);
    CommandReply reply = slot.wait();
    EXPECT_EQ(reply.ok, c.ok) << c.args;
    EXPECT_EQ(reply.json, c.reply) << c.args;
  }

  // The largest u64; an optional that is absent or null; keys nobody reads.
  for (std::string args :
       {fmt::format(R"({{"id": 18446744073709551615, {}}})", request),
        fmt::format(R"({{"id": 18446744073709551615, "item": null, {}, "x": 1}})", request)}) {
    ReplySlot slot;
    auto call = test::make_call("reading", args, slot);
    run_command_row({"reading", CommandKind::sync, reading_command}, host, call);
    CommandReply reply = slot.wait();
    EXPECT_TRUE(reply.ok) << args << reply.json;
    EXPECT_EQ(reply.json, "[18446744073709551615,-1]");
  }
}

// The arguments are empty too, so a handler that read id first would give the missing key text
// instead of this one.
TEST(DispatcherTest, AMissingStateIsRefusedBeforeAnyArgument) {
  FakeCommandHost host;
  ReplySlot slot;
  auto call = test::make_call("reading", "{}", slot);
  run_command_row({"reading", CommandKind::inline_, reading_command}, host, call);
  EXPECT_EQ(slot.wait().json,
            R"("state not managed for field `things` on command `reading`. You must call )"
            R"(`.manage()` before using this command")");
}

TEST(DispatcherTest, TaskCommandsAnswerFromAnotherThreadAfterTheDispatcherReturned) {
  FakeCommandHost host;
  host.states().manage(std::make_shared<TestState>());
  ReplySlot slot;
  auto call = test::make_call("reading", R"({"item": 3})", slot);
  // The row may answer from another thread after this returns, so the test has to block in wait()
  // before it looks at the reply.
  run_command_row({"reading", CommandKind::task, reading_command}, host, call);
  // The bad argument of a task command is refused by the task itself.
  CommandReply reply = slot.wait();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(
      reply.json,
      R"("invalid args `id` for command `reading`: command reading missing required key id")");
}

TEST(DispatcherTest, ACommandThatThrowsStillAnswersThePage) {
  FakeCommandHost host;
  // Both kinds are needed because the exception arises on different threads. On a task's own
  // thread an uncaught one would end the whole process, not just the call.
  for (CommandKind kind : {CommandKind::sync, CommandKind::task}) {
    ReplySlot slot;
    auto call = test::make_call("broken", "{}", slot);
    run_command_row(
        {"broken", kind, [](CommandHost&, CommandCall&) { throw std::runtime_error("bug"); }}, host,
        call);
    CommandReply reply = slot.wait();
    EXPECT_FALSE(reply.ok);
    // The page gets a fixed text; the exception's own "bug" does not appear in it.
    EXPECT_EQ(reply.json, R"("Velmora ran into an internal error. Try again.")");
  }
}

TEST(DispatcherTest, ErrorsAndValuesBecomeReplies) {
  ReplySlot error_slot;
  ReplyChannel error = error_slot.channel();
  // The quotes inside the message must come out escaped, or the reply would not be valid JSON.
  reply_result(error, std::expected<int, CommandError>(std::unexpected(
                          command_error(CommandErrorCode::duplicate, "\"A\" (720p) is paused."))));
  EXPECT_EQ(error_slot.wait().json, R"({"code":"duplicate","message":"\"A\" (720p) is paused."})");

  ReplySlot void_slot;
  ReplyChannel none = void_slot.channel();
  // A success without a value still needs an answer, and null is what the page gets for it.
  reply_result(none, std::expected<void, CommandError>());
  EXPECT_EQ(void_slot.wait().json, "null");
  // The channel has already answered, so this second value is dropped and the count stays at 1.
  none.resolve("1");
  EXPECT_EQ(void_slot.count(), 1u) << "a call is answered once";
}

}  // namespace
}  // namespace velmora
