/*
 * Runs the subscription commands by name with JSON arguments and compares the JSON replies, the
 * stored settings text and the recorded events. The fixture starts from one followed channel and
 * hands its state to the host, while the manager's stored setting shows what was really saved.
 * Together the tests separate the commands that change the list silently from the check, which
 * sends an event even when it fails.
 */
#include "commands/subscription_commands.h"

#include <gtest/gtest.h>

#include "commands/subscription_state.h"
#include "unit/commands/commands_fixture.h"

namespace velmora {
namespace {

class SubscriptionCommandsTest : public test::CommandsFixture {
 protected:
  // The base part has to run first, since the lines below already use its manager and host.
  void SetUp() override {
    CommandsFixture::SetUp();
    Subscription s;
    s.id = "s1";
    s.url = "https://video.example/chan";
    s.title = "Chan";
    s.quality = "best";
    s.every_hours = 12;
    s.queue = "main";
    s.last_check = 5;
    // Three keys give the "known":3 of the expected views; the keys themselves must not appear in
    // a reply.
    s.seen = {"a", "b", "c"};
    subs = std::make_shared<SubscriptionState>(manager, std::vector<Subscription>{s});
    host.states().manage(subs);
  }

  std::optional<std::string> stored_text() const {
    return manager->read_stored_setting(subscriptions_key);
  }

  // Counts from the start of the test, because nothing here clears the record: a later expectation
  // of 1 includes what came before.
  std::size_t changed_events() {
    std::size_t count = 0;
    for (const auto& [name, payload] : host.recorded_events().events()) {
      if (name == "subscriptions-changed") {
        EXPECT_EQ(payload, "null");
        ++count;
      }
    }
    return count;
  }

  std::shared_ptr<SubscriptionState> subs;
};

TEST_F(SubscriptionCommandsTest, ListingAndChangingReplyViewsWithoutTheSeenKeys) {
  const std::string view =
      R"({"id":"s1","url":"https://video.example/chan","title":"Chan","quality":"best",)"
      R"("everyHours":12,"folder":true,"queue":"main","enabled":true,"lastCheck":5,)"
      R"("lastFound":0,"totalFound":0,"error":null,"known":3})";
  EXPECT_EQ(call_now("subscriptions_list"), resolved("[" + view + "]"));

  // An interval that is none of ours keeps the old one; the rest changes.
  EXPECT_EQ(
      call_now("subscription_update",
               R"({"id":"s1","enabled":false,"quality":"720","everyHours":2,"folder":false})"),
      resolved(R"({"id":"s1","url":"https://video.example/chan","title":"Chan",)"
               R"("quality":"720","everyHours":12,"folder":false,"queue":"main",)"
               R"("enabled":false,"lastCheck":5,"lastFound":0,"totalFound":0,)"
               R"("error":null,"known":3})"));
  const auto saved = stored_text();
  ASSERT_TRUE(saved.has_value());
  // The reply hides the seen keys, so the stored text has to prove that an update keeps them.
  EXPECT_NE(saved->find(R"("seen":["a","b","c"])"), std::string::npos) << *saved;

  // An id that is not in the list gets null, not an error.
  EXPECT_EQ(call_now("subscription_update",
                     R"({"id":"s9","enabled":true,"quality":"best","everyHours":6,"folder":true})"),
            resolved("null"));
  EXPECT_EQ(stored_text(), saved) << "an unknown id stores nothing";
  // The keys everyHours and folder are missing too; the message names quality alone.
  EXPECT_EQ(call_now("subscription_update", R"({"id":"s1","enabled":true})"),
            rejected_text("invalid args `quality` for command `subscription_update`: command "
                          "subscription_update missing required key quality"));
  EXPECT_EQ(changed_events(), 0u) << "changes are not announced";

  // Removing an unknown id and removing a known one both reply null, so the listing afterwards has
  // to show the difference.
  EXPECT_EQ(call_now("subscription_remove", R"({"id":"s9"})"), resolved("null"));
  EXPECT_EQ(call_now("subscription_remove", R"({"id":"s1"})"), resolved("null"));
  EXPECT_EQ(call_now("subscriptions_list"), resolved("[]"));
  // Removing the last entry stores an empty list; the setting is not left with its old text.
  EXPECT_EQ(stored_text(), "[]");
  EXPECT_EQ(changed_events(), 0u);
}

TEST_F(SubscriptionCommandsTest, RefusalsAreCommandErrorsAndEveryCheckIsAnnounced) {
  EXPECT_EQ(call("subscription_check", R"({"id":"s404"})"), rejected_error("error", "Not found"));
  EXPECT_EQ(changed_events(), 1u) << "announced after a failed check too";

  // Here the request is an object with named keys; the next call gives the same five fields as an
  // array, by position.
  EXPECT_EQ(call("subscription_add",
                 R"({"request":{"url":"ftp://x/list","quality":"best","everyHours":6,)"
                 R"("folder":true,"queue":"main"}})"),
            rejected_error("error", "Paste a channel or playlist link (http or https)."));
  // The spaces around the address must not hide that s1 already has it.
  EXPECT_EQ(call("subscription_add",
                 R"({"request":["  https://video.example/chan ","best",6,true,"main"]})"),
            rejected_error("error", "You already follow this channel or playlist."));
  EXPECT_EQ(changed_events(), 1u) << "a refused add announces nothing";
}

}  // namespace
}  // namespace velmora
