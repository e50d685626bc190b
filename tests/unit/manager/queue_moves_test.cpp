#include "manager/queue_moves.h"

#include <gtest/gtest.h>

#include "manager/manager_parts.h"
#include "runner_fixture.h"

namespace velmora {
namespace {

class QueueMovesTest : public test::RunnerFixture {
 protected:
  void SetUp() override {
    RunnerFixture::SetUp();
    ManagerParts::settings(*manager).lock()->queues.push_back(
        Queue{"night", "Night", {}, WhenDoneAction::nothing});
  }

  std::int64_t position(std::uint64_t id) const { return entry(id).queue_pos; }
};

TEST_F(QueueMovesTest, AnUnknownQueueIsRefusedBeforeTheDownloadIsLookedAt) {
  add_file(1, "night");
  const CommandError no_queue{CommandErrorCode::error, "That queue doesn't exist."};
  EXPECT_EQ(move_to_queue(manager, 1, "Night"), std::unexpected(no_queue));
  EXPECT_EQ(move_to_queue(manager, 99, "nowhere"), std::unexpected(no_queue));
  EXPECT_EQ(move_to_queue(manager, 99, "main"),
            std::unexpected(
                CommandError{CommandErrorCode::error, "That download is no longer in the list."}));
  EXPECT_EQ(info(1).queue, "night");
}

TEST_F(QueueMovesTest, MovesBetweenTwoQueuesStartOrKeepDownloadsAsTheirQueueSays) {
  add_file(1, "night");
  add_file(2, "main");
  pump_queue(manager);
  ASSERT_TRUE(http->runs.wait_running(link_of(2)));
  EXPECT_EQ(info(1).state, DownloadState::queued);  // its queue isn't running

  // Into the running queue with a free place: started at once.
  auto moved = move_to_queue(manager, 1, "main");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->queue, "main");
  ASSERT_TRUE(http->runs.wait_running(link_of(1)));
  EXPECT_EQ(stored(1)->queue, "main");

  // Out of it while running: it keeps running in its new queue.
  moved = move_to_queue(manager, 2, "night");
  ASSERT_TRUE(moved.has_value());
  EXPECT_EQ(moved->queue, "night");
  EXPECT_EQ(moved->state, DownloadState::downloading);
  EXPECT_EQ(http->runs.starts(link_of(2)), 1);
  EXPECT_EQ(stored(2)->queue, "night");
}

TEST_F(QueueMovesTest, AMoveSwapsPlacesWithTheNeighbourAmongQueuedAndPausedDownloads) {
  set_max_concurrent(0);
  add_file(1, "main");
  add_file(2, "main", DownloadState::done);
  add_file(3, "night", DownloadState::paused);
  add_file(4, "main", DownloadState::error);
  add_file(5, "night", DownloadState::queued, 3);  // same place as 3; the id orders them

  move_download(*manager, 3, -1);  // over the finished 2, past 1
  EXPECT_EQ(position(3), 1);
  EXPECT_EQ(position(1), 3);
  EXPECT_EQ(info(3).queue_pos, 1);
  EXPECT_EQ(stored(3)->queue_pos, 1);
  EXPECT_EQ(stored(1)->queue_pos, 3);

  move_download(*manager, 3, -1);  // already first
  move_download(*manager, 5, 1);   // already last
  move_download(*manager, 4, -1);  // failed downloads don't move
  move_download(*manager, 2, 1);   // nor finished ones
  move_download(*manager, 1, 0);
  EXPECT_EQ(position(3), 1);
  EXPECT_EQ(position(1), 3);
  EXPECT_EQ(position(5), 3);
  EXPECT_EQ(position(4), 4);
  EXPECT_EQ(position(2), 2);
}

}  // namespace
}  // namespace velmora
