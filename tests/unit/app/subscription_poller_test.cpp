#include "app/subscription_poller.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/app/held_steps.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::uint64_t hour_ms = 3'600'000;

class SubscriptionPollerTest : public test::ManagerFixture {
 protected:
  void SetUp() override { manager = make_manager(); }

  // Listings answered at once, with nothing new; every listed link is noted.
  SubscriptionProbe listing() {
    return [this](Manager&, const std::string& probe_id, std::string_view link,
                  std::optional<std::uint32_t>) -> std::expected<ProbeResult, std::string> {
      listed.emplace_back(link);
      ProbeResult result;
      result.probe_id = probe_id;
      result.url = std::string(link);
      return result;
    };
  }

  Subscription make(std::string id, std::uint32_t every_hours, bool enabled = true) const {
    Subscription s;
    s.id = id;
    s.url = "https://video.example/" + id;
    s.every_hours = every_hours;
    s.enabled = enabled;
    // Counting the last check from the clock's start means that an interval of n hours falls due n
    // hours into the test.
    s.last_check = static_cast<std::uint64_t>(start_ms);
    return s;
  }

  void start(std::vector<Subscription> list) {
    // Nothing is checked yet when this returns; the first pass waits in steps until run_next.
    state = std::make_shared<SubscriptionState>(manager, std::move(list));
    poll_subscriptions(
        state, [this] { ++changed; }, steps.run_after(), {}, listing());
  }

  std::shared_ptr<Manager> manager;
  std::shared_ptr<SubscriptionState> state;
  test::HeldSteps steps{clock};
  std::vector<std::string> listed;
  int changed = 0;
};

TEST_F(SubscriptionPollerTest, DueSubscriptionsAreCheckedInListOrderEveryTenMinutes) {
  start({make("s-six", 6), make("s-off", 1, false), make("s-one", 1), make("s-always", 0)});

  EXPECT_EQ(steps.run_next(), 180s);
  EXPECT_THAT(listed, ElementsAre("https://video.example/s-always"))
      << "only the interval 0 is due";
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(state->find("s-always")->last_check, start_ms + 180'000u);

  // An hour after start-up: the hourly one is due too, checked before the one after it.
  listed.clear();
  // 180 s have passed and the next step adds 600 s, so advancing by 3600 - 180 - 600 = 2820 s puts
  // the pass at exactly one hour. An interval counts as due at that very moment.
  clock.advance(std::chrono::milliseconds(hour_ms) - 180s - 600s);
  EXPECT_EQ(steps.run_next(), 600s);
  EXPECT_THAT(listed, ElementsAre("https://video.example/s-one", "https://video.example/s-always"));
  EXPECT_EQ(changed, 3) << "one event after each check";

  // A pass with nothing due sends nothing; a subscription turned off stays unchecked.
  state->update("s-always", false, "best", 0, true);
  listed.clear();
  EXPECT_EQ(steps.run_next(), 600s);
  EXPECT_THAT(listed, IsEmpty());
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(steps.pending(), 1u) << "the poller goes on";
}

TEST_F(SubscriptionPollerTest, AProgramOnItsWayOutStartsNoFurtherCheck) {
  // Interval 0 makes both due on the first pass, so only the closing can explain the empty list.
  start({make("s-a", 0), make("s-b", 0)});
  manager->begin_closing();
  steps.run_next();
  EXPECT_THAT(listed, IsEmpty());
  EXPECT_EQ(steps.pending(), 0u);
}

}  // namespace
}  // namespace velmora
