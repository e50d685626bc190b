/*
 * Checks how a broadcast channel hands published records to its subscriptions. Each test creates a
 * channel, subscribes at chosen moments, publishes records that differ by id, and drains a
 * subscription into a list of ids to compare. The channel and the subscription are both driven
 * from the test's own thread, so the order of the calls alone decides what each drain sees.
 */
#include "ipc/update_broadcast.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace velmora::ipc {
namespace {

DownloadInfo record(std::uint64_t id) {
  DownloadInfo info;
  info.id = id;
  return info;
}

// The ids the subscription yields until nothing new is there; -1 marks the closed end.
std::vector<std::int64_t> drain(UpdateSubscription& subscription) {
  std::vector<std::int64_t> ids;
  for (;;) {
    UpdateSubscription::Next next = subscription.next();
    if (std::holds_alternative<UpdateSubscription::Empty>(next)) return ids;
    if (std::holds_alternative<UpdateSubscription::Closed>(next)) {
      ids.push_back(-1);
      return ids;
    }
    // With Empty and Closed ruled out, alternative 0 is the record; std::get would throw if
    // another alternative were held here.
    ids.push_back(static_cast<std::int64_t>(std::get<0>(next)->id));
  }
}

TEST(UpdateBroadcast, EachSubscriberReadsWhatCameAfterItSubscribedInOrder) {
  auto channel = UpdateBroadcast::create();
  channel->publish(record(1));
  auto early = channel->subscribe();
  channel->publish(record(2));
  auto late = channel->subscribe();
  channel->publish(record(3));
  EXPECT_EQ(drain(*early), (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(drain(*late), (std::vector<std::int64_t>{3}));
  // Reading moves only this subscription's position, so a second drain finds nothing. The result
  // has no -1 because the channel is still open.
  EXPECT_EQ(drain(*early), std::vector<std::int64_t>{});
}

TEST(UpdateBroadcast, ASubscriberThatFellBehindSkipsToTheOldestStillHeld) {
  auto channel = UpdateBroadcast::create();
  auto slow = channel->subscribe();
  // Ten more than the channel holds: ids 1 to 10 are pushed out before the first read, so the
  // drain starts at 11 and still yields exactly capacity records.
  const std::uint64_t published = UpdateBroadcast::capacity + 10;
  for (std::uint64_t id = 1; id <= published; ++id)
    channel->publish(record(id));
  const auto ids = drain(*slow);
  ASSERT_EQ(ids.size(), UpdateBroadcast::capacity);
  EXPECT_EQ(ids.front(), 11);
  EXPECT_EQ(ids.back(), static_cast<std::int64_t>(published));
}

TEST(UpdateBroadcast, WakersHearEveryPublishAndTheCloseWhichEndsAfterWhatIsLeft) {
  auto channel = UpdateBroadcast::create();
  auto subscription = channel->subscribe();
  std::atomic<int> wakes = 0;
  subscription->set_waker([&] { ++wakes; });
  channel->publish(record(1));
  channel->close();
  channel->publish(record(2));  // after the close: dropped
  // One wake for record 1 and one for the close; the publish after the close adds none.
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(drain(*subscription), (std::vector<std::int64_t>{1, -1}));

  // A subscriber that went is no longer woken.
  auto other = UpdateBroadcast::create();
  auto gone = other->subscribe();
  gone->set_waker([&] { ++wakes; });
  // Destroying the subscription must also drop its waker, so the publish below leaves the count at
  // 2.
  gone.reset();
  other->publish(record(3));
  EXPECT_EQ(wakes, 2);
}

}  // namespace
}  // namespace velmora::ipc
