// The subscription list on a Manager's real store: what start-up loads, and how the commands'
// changes are kept.

#include "subscriptions/subscription_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

constexpr std::int64_t hour_ms = 3'600'000;

// The two text helpers reach the raw row under subscriptions_key, so a test can plant a stored
// list before start-up and compare what was really written, not just what the state reports.
class SubscriptionStateTest : public test::ManagerFixture {
 protected:
  void SetUp() override { manager = make_manager(); }

  std::optional<std::string> stored_text() const {
    return manager->read_stored_setting(subscriptions_key);
  }
  void store_text(std::string_view text) const {
    manager->save_stored_setting(subscriptions_key, text);
  }

  static Subscription make(std::string id, std::uint32_t every_hours = 6, bool enabled = true,
                           std::uint64_t last_check = start_ms) {
    Subscription s;
    s.id = id;
    s.url = "https://video.example/" + id;
    s.title = id;
    s.quality = "best";
    s.every_hours = every_hours;
    s.queue = "main";
    s.enabled = enabled;
    s.last_check = last_check;
    // Two keys, so a view of this record reports `known` as 2.
    s.seen = {"a", "b"};
    return s;
  }

  static std::vector<std::string> ids(const std::vector<SubscriptionView>& views) {
    std::vector<std::string> found;
    for (const SubscriptionView& view : views)
      found.push_back(view.subscription.id);
    return found;
  }

  std::shared_ptr<Manager> manager;
};

TEST_F(SubscriptionStateTest, StartUpReadsTheStoredListOrNothingAndWritesNothing) {
  EXPECT_TRUE(SubscriptionState::load(manager)->views().empty());
  EXPECT_EQ(stored_text(), std::nullopt) << "no row is made";

  store_text(write_subscription_list({make("s1"), make("s2")}));
  EXPECT_THAT(ids(SubscriptionState::load(manager)->views()), ElementsAre("s1", "s2"));

  // One record without its queue: no list at all this run, and the row stays until a change.
  const std::string unreadable =
      R"([{"id":"s1","url":"https://a/","title":"A","quality":"best","everyHours":6,)"
      R"("folder":true,"queue":"main","enabled":true},{"id":"s2"}])";
  store_text(unreadable);
  auto state = SubscriptionState::load(manager);
  EXPECT_TRUE(state->views().empty());
  EXPECT_EQ(stored_text(), unreadable);
  // The id isn't in the list, yet the save runs: the empty list held in memory replaces the
  // unreadable row.
  state->remove("s9");
  EXPECT_EQ(stored_text(), "[]") << "a removal saves the list, even when nothing went";
}

TEST_F(SubscriptionStateTest, AnUpdateKeepsAnIntervalThatIsNoneOfOursAndAnUnknownIdChangesNothing) {
  SubscriptionState state(manager, {make("s1", 12), make("s2")});
  // 2 hours is not among the accepted intervals (1, 3, 6, 12 and 24), so s1 keeps its 12 while its
  // other fields change. The 24 of the later update is taken over.
  auto view = state.update("s1", false, "mp3", 2, false);
  ASSERT_TRUE(view.has_value());
  EXPECT_FALSE(view->subscription.enabled);
  EXPECT_EQ(view->subscription.quality, "mp3");
  EXPECT_FALSE(view->subscription.folder);
  EXPECT_EQ(view->subscription.every_hours, 12u);
  EXPECT_EQ(view->known, 2u);
  EXPECT_EQ(state.update("s1", true, "best", 24, true)->subscription.every_hours, 24u);
  const auto saved = stored_text();
  EXPECT_EQ(read_subscription_list(saved.value()),
            (std::vector<Subscription>{*state.find("s1"), *state.find("s2")}));

  // Ids are compared with their case, so `S1` is unknown: the result is empty and the row stays as
  // it was.
  EXPECT_EQ(state.update("S1", true, "720", 3, true), std::nullopt);
  EXPECT_EQ(stored_text(), saved);
}

TEST_F(SubscriptionStateTest, ARemovalDropsEveryRecordOfThatIdAndKeepsTheOrder) {
  // The repeated id comes in through the constructor; append would have given the second record an
  // id of its own.
  SubscriptionState state(manager, {make("s1"), make("s2"), make("s1"), make("s3")});
  state.remove("s1");
  EXPECT_THAT(ids(state.views()), ElementsAre("s2", "s3"));
  EXPECT_EQ(read_subscription_list(stored_text().value()),
            (std::vector<Subscription>{make("s2"), make("s3")}));
}

TEST_F(SubscriptionStateTest, SubscriptionsAddedInOneMillisecondGetIdsOfTheirOwn) {
  SubscriptionState state(manager, {});
  for (int i = 0; i < 3; ++i) {
    Subscription s = make("s1700000000000");
    // The links have to differ, since append refuses one that is already in the list. The id is
    // free the first time; after that its number goes up by one until it is free.
    s.url += std::to_string(i);
    ASSERT_TRUE(state.append(s).has_value());
  }
  EXPECT_THAT(ids(state.views()),
              ElementsAre("s1700000000000", "s1700000000001", "s1700000000002"));
  Subscription again = make("s5");
  // This is the link of the loop's first record, the id followed by the digit 0. A free id doesn't
  // help, because the link decides.
  again.url = "https://video.example/s17000000000000";
  EXPECT_EQ(state.append(again).error(), "You already follow this channel or playlist.");
}

TEST_F(SubscriptionStateTest, EnabledSubscriptionsAreDueOnceTheirIntervalHasPassed) {
  const std::int64_t now = start_ms + 10 * hour_ms;
  // Due means enabled and last checked at least one interval ago: "exactly" has waited 6 hours,
  // "almost" one millisecond less. An interval of 0 is due at once. A last check in the future
  // isn't due, so the difference must not wrap round to a huge number. The ids keep the order of
  // the list.
  SubscriptionState state(manager, {
                                       make("exactly", 6, true, now - 6 * hour_ms),
                                       make("almost", 6, true, now - 6 * hour_ms + 1),
                                       make("off", 1, false, 0),
                                       make("every-pass", 0, true, now),
                                       make("future", 1, true, now + hour_ms),
                                       make("never-checked", 24, true, 0),
                                   });
  EXPECT_THAT(state.due_ids(now), ElementsAre("exactly", "every-pass", "never-checked"));
}

}  // namespace
}  // namespace velmora
