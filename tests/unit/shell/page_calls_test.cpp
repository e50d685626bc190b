// Every command's arguments as the page's bridge meets them: the body text goes through
// PageCalls, as the web view's and the test bridge's calls do, with every application state
// registered, so each refusal below is the argument's own.

#include "shell/page_calls.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/grabber_stop_state.h"
#include "commands/subscription_state.h"
#include "commands/ytdlp_updater_state.h"
#include "manager/download_request.h"
#include "unit/commands/commands_fixture.h"

namespace velmora {
namespace {

// An argument's type as the dispatcher decodes it; `record` names the record's reader.
enum class Type { text, u64, u32, i32, boolean, texts, record };

// One argument of a command as the tests need it: its key in the body, the type it is decoded to,
// and whether it may be left out.
struct Arg {
  std::string_view key;
  Type type;
  bool optional = false;
  // Set only for Type::record, and used word for word as the expected type in the refusal, such as
  // "struct Settings".
  std::string_view record = {};
};

constexpr Arg id{"id", Type::u64};
constexpr Arg text(std::string_view key) {
  return {key, Type::text};
}

// The arguments of every command, in the order they are read; none for the rest of the table.
const std::map<std::string_view, std::vector<Arg>> signatures = {
    {"start_download", {{"request", Type::record, false, "struct DownloadRequest"}}},
    {"pause_download", {id}},
    {"resume_download", {id}},
    {"cancel_download", {id}},
    {"remove_download", {id}},
    {"move_download", {id, {"delta", Type::i32}}},
    {"open_download", {id}},
    {"reveal_download", {id}},
    {"open_download_folder", {id}},
    {"refresh_link", {id, text("url")}},
    {"recapture_link", {id}},
    {"set_download_queue", {id, text("queue")}},
    {"set_download_limit", {id, {"kbps", Type::u64}}},
    {"save_login", {text("host"), text("user"), text("password"), {"remember", Type::boolean}}},
    {"set_settings", {{"settings", Type::record, false, "struct Settings"}}},
    {"set_proxy_password", {text("password")}},
    {"choose_folder", {{"current", Type::text, true}}},
    {"start_queue", {text("queue")}},
    {"stop_queue", {text("queue")}},
    {"probe_url", {text("url"), {"item", Type::u32, true}}},
    {"add_list", {{"request", Type::record, false, "struct ListRequest"}}},
    {"batch_add", {{"urls", Type::texts}, text("queue"), {"audio", Type::boolean}}},
    {"subscription_add", {{"request", Type::record, false, "struct SubscriptionRequest"}}},
    {"subscription_update",
     {text("id"),
      {"enabled", Type::boolean},
      text("quality"),
      {"everyHours", Type::u32},
      {"folder", Type::boolean}}},
    {"subscription_remove", {text("id")}},
    {"subscription_check", {text("id")}},
    {"grabber_scan", {text("url"), {"depth", Type::u32}, {"types", Type::texts}}},
    {"verify_checksum", {id, text("expected")}},
    {"report_preview", {text("kind"), text("message"), text("email")}},
    {"report_send",
     {text("kind"),
      text("message"),
      text("email"),
      {"preview", Type::record, true, "struct Report"}}},
    {"open_extensions_page", {text("browser")}},
    {"app_update_skip", {text("version")}},
    {"app_changelog", {{"after", Type::text, true}}},
};

// A value each type accepts (never used for records: they come last), and one it refuses with
// the reader's description of what it met and what it wanted.
std::string_view good_value(Type type) {
  // The default branch serves the three integer types, since 1 fits them all. It would also answer
  // 1 for a record, which no record reader takes, so callers handle records themselves.
  switch (type) {
    case Type::text:
      return R"("x")";
    case Type::boolean:
      return "true";
    case Type::texts:
      return R"(["x"])";
    default:
      return "1";
  }
}

// Text is given the number 1, and any other type the string "1". For a u32 the expected reason is:
// invalid type: string "1", expected u32.
std::pair<std::string_view, std::string> bad_value(const Arg& arg) {
  static const std::map<Type, std::string_view> wanted = {{Type::u64, "u64"},
                                                          {Type::u32, "u32"},
                                                          {Type::i32, "i32"},
                                                          {Type::boolean, "a boolean"},
                                                          {Type::texts, "a sequence"}};
  // Text has to be answered before the lookup below, because the map has no entry for it and at()
  // would throw. Records have none either and take their name from the argument.
  if (arg.type == Type::text) return {"1", "invalid type: integer `1`, expected a string"};
  const std::string_view expected = arg.type == Type::record ? arg.record : wanted.at(arg.type);
  return {R"("1")", fmt::format(R"(invalid type: string "1", expected {})", expected)};
}

// The body with the arguments before `position` given good values, then `tail`.
std::string body_before(const std::vector<Arg>& args, std::size_t position, std::string tail) {
  // Arguments are read in order and the first bad one is reported, so those before the tested one
  // must be valid. For "kbps" of set_download_limit the body becomes {"id": 1, "kbps": "1"}. Each
  // earlier argument ends in a comma, so the tail must hold at least one member or the body isn't
  // JSON.
  std::string body = "{";
  for (std::size_t i = 0; i < position; ++i)
    body += fmt::format(R"("{}": {}, )", args[i].key, good_value(args[i].type));
  return body + tail + "}";
}

std::string refusal(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Sends body text through a real PageCalls to the fixture's host and manager, and waits for the
// reply.
class PageCallsTest : public test::CommandsFixture {
 protected:
  void SetUp() override {
    // The base set-up runs first, as the states registered below use the fixture's manager and
    // folder.
    CommandsFixture::SetUp();
    host.states().manage(std::make_shared<SubscriptionState>(manager, std::vector<Subscription>{}));
    host.states().manage(std::make_shared<GrabberStop>());
    host.states().manage(
        std::make_shared<YtdlpUpdater>(folder / "yt-dlp-updates", YtdlpReleaseFeed{}));
  }

  // The page's call of `name` with `body`, answered.
  CommandReply page_call(std::string name, std::string_view body) {
    // The slot lives in this frame until wait() returns the reply, which makes a call that answers
    // through a channel look like a plain function to the tests.
    test::ReplySlot slot;
    calls.call(std::move(name), body, slot.channel());
    return slot.wait();
  }

  AppContext context;
  test::RecordingOpener opener;
  // Declared last, so the context and the opener it is built from exist before it and are
  // destroyed after it.
  PageCalls calls{host, context, opener};
};

TEST_F(PageCallsTest, EveryArgumentIsRefusedMissingWrongOrTwiceWithItsOwnText) {
  for (const CommandRow& row : command_table()) {
    auto found = signatures.find(row.name);
    // Only commands with an entry in signatures are tried, so a new command's arguments need an
    // entry there to be covered.
    if (found == signatures.end()) continue;
    const std::vector<Arg>& args = found->second;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const Arg& arg = args[i];
      SCOPED_TRACE(fmt::format("{} `{}`", row.name, arg.key));
      // An optional argument may be absent, so only required ones get this check. The unknown key
      // "other" merely completes the body after the comma, and the answer must still name the
      // missing key.
      if (!arg.optional) {
        EXPECT_EQ(page_call(std::string(row.name), body_before(args, i, R"("other": 1)")),
                  rejected_text(refusal(
                      row.name, arg.key,
                      fmt::format("command {} missing required key {}", row.name, arg.key))));
      }
      const auto [bad, reason] = bad_value(arg);
      EXPECT_EQ(page_call(std::string(row.name),
                          body_before(args, i, fmt::format(R"("{}": {})", arg.key, bad))),
                rejected_text(refusal(row.name, arg.key, reason)));
      // Twice, both times well formed: neither copy wins.
      const std::string twice = fmt::format(R"("{0}": {1}, "{0}": {1})", arg.key,
                                            arg.type == Type::record ? "{}" : good_value(arg.type));
      EXPECT_EQ(
          page_call(std::string(row.name), body_before(args, i, twice)),
          rejected_text(refusal(row.name, arg.key, fmt::format("duplicate field `{}`", arg.key))));
    }
  }
  // Every row with arguments is in the table above, and nothing else is.
  for (const auto& [name, args] : signatures)
    EXPECT_NE(find_command(name), nullptr) << name;
}

TEST_F(PageCallsTest, AKeyTwiceInsideARecordIsRefusedAndNothingIsApplied) {
  // get_settings has no arguments and takes an empty body as well as {}, as the last call of this
  // test shows by expecting the same reply.
  const CommandReply before = page_call("get_settings", "");
  // The reply is a JSON object, so cutting its final brace and adding a member gives a complete
  // settings record in which only "connections" occurs twice.
  const std::string settings =
      before.json.substr(0, before.json.size() - 1) + R"(,"connections":2})";
  EXPECT_EQ(page_call("set_settings", R"({"settings": )" + settings + "}"),
            rejected_text(refusal("set_settings", "settings", "duplicate field `connections`")));
  // Equal settings before and after show that the refused record wasn't applied in part.
  EXPECT_EQ(page_call("get_settings", "{}"), before);
}

TEST_F(PageCallsTest, TheNameIsMatchedBeforeTheBodyIsRead) {
  // Both calls send the same broken body, so the different answers come from the name alone.
  EXPECT_EQ(page_call("no_such_command", "{broken"),
            rejected_text("Command no_such_command not found"));
  const CommandReply known = page_call("pause_download", "{broken");
  EXPECT_FALSE(known.ok);
  // Only the start is compared, because the parser's own description of the error follows the
  // colon. The reply is a JSON string, hence the leading quote.
  EXPECT_TRUE(known.json.starts_with(R"("The arguments of pause_download aren't JSON: )"))
      << known.json;
}

TEST_F(PageCallsTest, ASectionWithoutExactIsACutAtKeyFrames) {
  DownloadRequest read_back;
  auto value = parse_command_args(
      R"({"probeId": "p1", "optionId": "o", "dir": "", "section": {"start": 1, "end": 2}})");
  ASSERT_TRUE(value);
  // Reads the request directly first, because the reply to the command doesn't show how the
  // section was decoded. The missing "exact" must come out as false.
  ASSERT_TRUE(read(*value, read_back));
  EXPECT_EQ(read_back.section, (Section{1, 2, false}));
  // Through the bridge the request is read, and the add itself answers.
  EXPECT_EQ(
      page_call("start_download", R"({"request": {"probeId": "p1", "optionId": "o", "dir": "",)"
                                  R"( "section": {"start": 1, "end": 2}}})"),
      rejected_error("expired", "This link's details expired. Find formats again."));
}

TEST_F(PageCallsTest, MovingByNothingCommitsTheDownloadTwiceInItsPlace) {
  insert(*manager, make_info(7, DownloadState::paused), make_file_job(folder.path(), "a.zip"));
  // Inserting the download may have reported updates of its own; clearing them leaves only those
  // of the move to be counted.
  updates.clear();
  EXPECT_EQ(page_call("move_download", R"({"id": 7, "delta": 0})"), resolved("null"));
  ASSERT_EQ(updates.size(), 2u);
  for (const DownloadInfo& update : updates) {
    EXPECT_EQ(update.id, 7u);
    EXPECT_EQ(update.queue_pos, 7);
  }
}

TEST_F(PageCallsTest, APreviewCarriesErrorOnlyWhenThereIsOneAndIsSentEitherWay) {
  const CommandReply preview =
      page_call("report_preview", R"({"kind": "problem", "message": "Slow.", "email": ""})");
  // The preview's text is pasted into the bodies below, so the test can't go on without a real
  // one.
  ASSERT_TRUE(preview.ok) << preview.json;
  EXPECT_EQ(preview.json.find(R"("error")"), std::string::npos) << preview.json;
  // A preview without `error` is read; the send itself fails here, as there is no service.
  const CommandReply sent = page_call(
      "report_send",
      fmt::format(R"({{"kind": "problem", "message": "Slow.", "email": "", "preview": {}}})",
                  preview.json));
  EXPECT_FALSE(sent.ok);
  // A refused argument would be answered with a plain "invalid args" string. An object with a code
  // shows that the preview was decoded and the command itself ran and failed.
  EXPECT_TRUE(sent.json.starts_with(R"({"code":"error")")) << sent.json;
  // One with `error` is read as well.
  const std::string with_error =
      preview.json.substr(0, preview.json.size() - 1) + R"(,"error":"boom"})";
  const CommandReply sent_with_error = page_call(
      "report_send",
      fmt::format(R"({{"kind": "crash", "message": "", "email": "", "preview": {}}})", with_error));
  EXPECT_TRUE(sent_with_error.json.starts_with(R"({"code":"error")")) << sent_with_error.json;
}

}  // namespace
}  // namespace velmora
