/*
 * Calls the queue commands by name with JSON arguments and checks both the replies and their
 * effect on the manager. Starting and stopping reply null whether or not the queue exists, so the
 * running list and the download's state are what show the effect. The countdown test arms the
 * pending action directly, cancels it by command and then tries to take it.
 */
#include "commands/queue_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "manager/manager_parts.h"
#include "unit/commands/commands_fixture.h"

namespace velmora {
namespace {

using ::testing::UnorderedElementsAre;

class QueueCommandsTest : public test::CommandsFixture {
 protected:
  // The base SetUp comes first because the manager must exist before the second queue can be added
  // to its live settings.
  void SetUp() override {
    CommandsFixture::SetUp();
    ManagerParts::settings(*manager).lock()->queues.push_back(
        Queue{"night", "Night", {}, WhenDoneAction::sleep});
  }

  std::vector<std::string> running() {
    return read_reply<std::vector<std::string>>(call_now("running_queues"));
  }
};

TEST_F(QueueCommandsTest, QueuesStartAndStopByTheirExactId) {
  EXPECT_THAT(running(), UnorderedElementsAre("main"));
  add_file(1, "night");
  EXPECT_EQ(call_now("start_queue", R"({"queue": "night"})"), resolved("null"));
  // Starting a running queue again is harmless. "Night" is the queue's name, not its id, so the
  // next call starts nothing, and neither does the unknown id.
  EXPECT_EQ(call_now("start_queue", R"({"queue": "night"})"), resolved("null"));
  EXPECT_EQ(call_now("start_queue", R"({"queue": "Night"})"), resolved("null"));
  EXPECT_EQ(call_now("start_queue", R"({"queue": "nowhere"})"), resolved("null"));
  EXPECT_THAT(running(), UnorderedElementsAre("main", "night"));
  ASSERT_TRUE(wait_state(1, DownloadState::downloading)) << "a started queue starts its downloads";

  EXPECT_EQ(call_now("stop_queue", R"({"queue": "night"})"), resolved("null"));
  EXPECT_THAT(running(), UnorderedElementsAre("main"));
  ASSERT_TRUE(wait_state(1, DownloadState::queued)) << "a stopped queue's download waits again";
  EXPECT_FALSE(pending->pending()) << "stopping a queue is not finishing it";
  EXPECT_EQ(call_now("stop_queue", R"({"queue": "nowhere"})"), resolved("null"));
  EXPECT_EQ(call_now("stop_queue", "{}"),
            rejected_text("invalid args `queue` for command `stop_queue`: command stop_queue "
                          "missing required key queue"));
}

TEST_F(QueueCommandsTest, CancellingWhenDoneClearsThePendingCountdown) {
  EXPECT_EQ(call_now("cancel_when_done"), resolved("null"));
  const std::uint64_t token = pending->arm();
  // Arguments the command doesn't know are ignored. Once cancelled, the token from arm() no longer
  // takes the action, so a countdown that runs out later finds nothing to do.
  EXPECT_EQ(call_now("cancel_when_done", R"({"anything": 1})"), resolved("null"));
  EXPECT_FALSE(pending->take_if(token));

  // This host has no pending state registered. handle_invoke still returns true, and the failure
  // arrives as the reply.
  test::FakeCommandHost bare;
  test::ReplySlot slot;
  auto invocation = test::make_call("cancel_when_done", "{}", slot);
  ASSERT_TRUE(handle_invoke(bare, invocation));
  EXPECT_EQ(slot.wait(),
            rejected_text("state not managed for field `pending` on command `cancel_when_done`. "
                          "You must call `.manage()` before using this command"));
}

}  // namespace
}  // namespace velmora
