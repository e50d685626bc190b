/*
 * Runs relay_both on its own thread over real pipes and a socket pair while the test plays both
 * outer parties. Requests go in through browser and come out at app, and replies go in through app
 * and come out at from_host. To show that a frame was dropped, a test sends a known good frame
 * after it and expects that one to arrive next. The other tests bring about an end, such as a
 * closed stream or an oversized length, and wait in ended() for the relay to return.
 */
#include "host/relay.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>
#include <vector>

#include "host_streams.h"
#include "ipc/wire/frame.h"

namespace velmora::host {
namespace {

using namespace std::chrono_literals;
using test::frame_of;

// The relay over real descriptors: pipes for the browser's two streams, a socket pair for the
// pipe. The test plays the browser and the program.
class RelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A write to a pipe whose reader is gone raises SIGPIPE, which would kill the whole test
    // process; ignored, it becomes an ordinary write error.
    std::signal(SIGPIPE, SIG_IGN);
    relay = std::async(std::launch::async, [this] {
      return relay_both({browser_in.host.get(), browser_out.host.get(), pipe.host.get()});
    });
  }

  void TearDown() override {
    // Whatever direction is still waiting ends once the browser's streams are gone.
    browser_in.test.close();
    browser_out.test.close();
    // A test that already called ended() with success has taken the result, so the future is no
    // longer valid and there is nothing left to wait for.
    if (relay.valid()) {
      EXPECT_TRUE(ended());
    }
  }

  // The relay has returned (within a generous deadline).
  bool ended() {
    if (relay.wait_for(20s) != std::future_status::ready) return false;
    // get() empties the future, so after a true result this must not be called again; after a
    // timeout the future stays valid and TearDown waits once more.
    EXPECT_TRUE(relay.get().has_value());
    return true;
  }

  test::PipeEnds browser_in = test::pipe_into_host();
  test::PipeEnds browser_out = test::pipe_out_of_host();
  test::PipeEnds pipe = test::socket_pair();
  // Declared after the descriptors on purpose: members are destroyed in reverse, and a future from
  // std::async blocks until its thread is done, so the relay never outlives the descriptors it
  // uses.
  std::future<std::expected<void, std::string>> relay;
  const test::TestStream& browser = browser_in.test;
  const test::TestStream& from_host = browser_out.test;
  const test::TestStream& app = pipe.test;
};

TEST_F(RelayTest, FramesCrossByteForByteInBothDirections) {
  // A member the request reader does not know is carried along, since the bytes go unchanged.
  const std::string ping =
      R"({ "id": 7, "type": "ping", "version": 1, "extra": {"a": [1, null]} })";
  browser.send_frame(ping);
  // The 4 extra bytes are the length word, so the header is compared as well as the body.
  EXPECT_EQ(app.read_exactly(4 + ping.size()), frame_of(ping));

  const std::string pong =
      R"({"type":"pong","id":7,"version":1,"appVersion":"1.1.1","catchRules":null})";
  const std::string status =
      R"({"type":"status","downloadId":3,"state":"downloading","progress":0.5})";
  app.send_frame(pong);
  app.send_frame(status);  // unasked
  EXPECT_EQ(from_host.read_exactly(4 + pong.size()), frame_of(pong));
  EXPECT_EQ(from_host.read_exactly(4 + status.size()), frame_of(status));
}

TEST_F(RelayTest, RequestsThatDoNotReadAndAddsNeverReachTheProgram) {
  // Among these are an add in object and in array form, an empty body, broken JSON, text after the
  // object, a type in the wrong case, a reply in place of a request and a repeated key.
  const std::vector<std::string> dropped = {
      R"({"type":"add","id":1,"url":"https://example.com/a.zip"})",
      R"(["add",2,"https://example.com/b.zip"])",
      "",
      "{nope",
      R"({"type":"show","id":3} x)",
      R"({"type":"Ping","id":4,"version":1})",
      R"({"type":"pong","id":5,"version":1,"appVersion":"1.1.1"})",
      R"({"type":"show","id":6,"id":6})",
      R"({"type":"probe","id":7,"url":"https://example.com/"})",
  };
  for (std::uint32_t i = 0; i < dropped.size(); ++i) {
    browser.send_frame(dropped[i]);
    // Each dropped frame is followed by a marker with its own id, 100 for the first and 101 for
    // the second, so a leaked frame shows up in place of its marker.
    browser.send_frame(R"({"type":"show","id":)" + std::to_string(100 + i) + "}");
  }
  for (std::uint32_t i = 0; i < dropped.size(); ++i) {
    SCOPED_TRACE(dropped[i]);
    EXPECT_EQ(app.next_body(), R"({"type":"show","id":)" + std::to_string(100 + i) + "}");
  }
}

TEST_F(RelayTest, RepliesThatDoNotReadNeverReachTheBrowser) {
  const std::vector<std::string> dropped = {
      "",
      "[]",
      R"({"type":"ping","id":1,"version":1})",
      R"({"type":"started","id":1,"downloadId":-1,"title":"a"})",
      R"({"type":"caught","id":1,"taken":true,"catchRules":null})",
      R"({"type":"opened","id":1}{})",
  };
  for (const std::string& body : dropped) {
    app.send_frame(body);
    app.send_frame(R"({"type":"opened","id":9})");
  }
  for (const std::string& body : dropped) {
    SCOPED_TRACE(body);
    EXPECT_EQ(from_host.next_body(), R"({"type":"opened","id":9})");
  }
}

TEST_F(RelayTest, AFrameOfTheLimitCrossesAndOneByteMoreEndsTheRelay) {
  const std::string largest = test::padded_ping(1, ipc::MAX_FRAME);
  // The frame is larger than a pipe holds, so writing it on this thread would block before anyone
  // reads at app.
  auto writing = std::async(std::launch::async, [&] { browser.send_frame(largest); });
  EXPECT_EQ(app.next_body(), largest);
  writing.get();

  // Only the length word is sent, with no body behind it, so the relay has to end on the length
  // alone.
  browser.write(frame_of("", ipc::MAX_FRAME + 1));
  EXPECT_TRUE(ended());
  // The fixture still holds pipe.host open, so the end seen here must come from the relay itself.
  EXPECT_TRUE(app.ends()) << "the program sees the host go";
}

TEST_F(RelayTest, TheBrowserLeavingEndsTheRelay) {
  browser.send_frame(R"({"type":"show","id":1})");
  EXPECT_EQ(app.next_body(), R"({"type":"show","id":1})");
  browser_in.test.close();
  EXPECT_TRUE(ended());
  EXPECT_TRUE(app.ends());
}

TEST_F(RelayTest, TheProgramLeavingEndsTheRelayWhileTheBrowserStaysSilent) {
  // The browser's input stays open and silent, so the relay must also end the direction that is
  // waiting to read from it.
  pipe.test.close();
  EXPECT_TRUE(ended());
}

TEST_F(RelayTest, AReplyTooLargeFromTheProgramEndsTheRelay) {
  app.write(frame_of("", ipc::MAX_FRAME + 1));
  EXPECT_TRUE(ended());
}

TEST_F(RelayTest, ABrowserThatStoppedReadingEndsTheRelayAtTheNextReply) {
  browser_out.test.close();
  app.send_frame(R"({"type":"opened","id":1})");
  EXPECT_TRUE(ended());
  EXPECT_TRUE(app.ends());
}

TEST_F(RelayTest, ABurstOfTenThousandFramesKeepsItsOrderAndLosesOnlyTheAdds) {
  constexpr int frames = 10'000;
  // Even ids are pings and odd ids are adds. The burst is far more than a pipe's usual 64 KiB, so
  // it needs a writer beside the reader.
  auto writing = std::async(std::launch::async, [&] {
    std::string burst;
    for (int i = 0; i < frames; ++i) {
      burst += i % 2 == 0
                   ? frame_of(R"({"type":"ping","id":)" + std::to_string(i) + R"(,"version":1})")
                   : frame_of(R"({"type":"add","id":)" + std::to_string(i) +
                              R"(,"url":"https://example.com/x"})");
    }
    browser.write(burst);
  });
  // Steps by two because only 0, 2, 4 up to 9998 should arrive, 5,000 frames in all.
  for (int i = 0; i < frames; i += 2) {
    const std::string expected = R"({"type":"ping","id":)" + std::to_string(i) + R"(,"version":1})";
    const std::string body = app.next_body();
    if (body != expected) {
      ADD_FAILURE() << "frame " << i << ": " << body;
      // After one mismatch the later frames would be out of step too, and each silent read would
      // cost the full deadline.
      break;
    }
  }
  writing.get();
  // Sent once the writer is done, so it follows add 9999; arriving next, it shows that this last
  // add was dropped too.
  browser.send_frame(R"({"type":"show","id":1})");
  EXPECT_EQ(app.next_body(), R"({"type":"show","id":1})") << "nothing else came in between";
}

}  // namespace
}  // namespace velmora::host
