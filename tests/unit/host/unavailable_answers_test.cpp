/*
 * Runs answer_unavailable on its own thread between two pipes and plays the browser at their far
 * ends. Requests written to browser should each bring an error with the same id on from_host,
 * while frames that are no request bring nothing. The remaining tests check what ends the loop:
 * the end of input, a length over the limit, or a browser that no longer reads.
 */
#include "host/unavailable_answers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include "host_streams.h"
#include "ipc/wire/frame.h"

namespace velmora::host {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view unavailable_for_7 =
    R"({"type":"error","id":7,"code":"app_unavailable",)"
    R"("message":"Velmora isn't running. Open the Velmora app and try again."})";

class UnavailableAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    answering = std::async(std::launch::async, [this] {
      answer_unavailable(browser_in.host.get(), browser_out.host.get());
    });
  }
  void TearDown() override {
    browser_in.test.close();
    if (answering.valid()) {
      EXPECT_TRUE(ended());
    }
  }
  // Only waits and never takes the result, so the future stays valid and TearDown can ask again
  // after a test already has.
  bool ended() { return answering.wait_for(20s) == std::future_status::ready; }

  test::PipeEnds browser_in = test::pipe_into_host();
  test::PipeEnds browser_out = test::pipe_out_of_host();
  std::future<void> answering;
  const test::TestStream& browser = browser_in.test;
  const test::TestStream& from_host = browser_out.test;
};

TEST_F(UnavailableAnswersTest, EveryRequestThatReadsIsAnsweredWithItsId) {
  browser.send_frame(R"({"type":"ping","id":7,"version":1})");
  EXPECT_EQ(from_host.read_exactly(4 + unavailable_for_7.size()),
            test::frame_of(unavailable_for_7));

  // Frames that are no request get nothing; the next request is answered, an add included.
  for (std::string_view junk :
       {"", "{nope", R"({"type":"pong","id":1})", R"({"type":"show","id":1} 1)"})
    browser.send_frame(junk);
  // The array form counts as a request too. Its id 8 comes back in the very next answer, which
  // shows that the four junk frames got none.
  browser.send_frame(R"(["add",8,"https://example.com/a.zip"])");
  // 4294967295 is the largest id that fits 32 bits, and it must come back unchanged.
  browser.send_frame(R"({"type":"show","id":4294967295})");
  EXPECT_EQ(from_host.next_body(),
            R"({"type":"error","id":8,"code":"app_unavailable","message":"Velmora isn't running. )"
            R"(Open the Velmora app and try again."})");
  EXPECT_EQ(from_host.next_body(),
            R"({"type":"error","id":4294967295,"code":"app_unavailable","message":"Velmora isn't )"
            R"(running. Open the Velmora app and try again."})");
}

TEST_F(UnavailableAnswersTest, TheEndOfInputEndsTheAnswers) {
  browser_in.test.close();
  EXPECT_TRUE(ended());
}

TEST_F(UnavailableAnswersTest, ALengthOverTheLimitEndsTheAnswersWhateverFollows) {
  browser.write(test::frame_of("", ipc::MAX_FRAME + 1));
  EXPECT_TRUE(ended());
  // The fixture still holds the reading end of this pipe, so the write succeeds although nobody
  // reads it any more.
  browser.send_frame(R"({"type":"ping","id":7,"version":1})");
  // The stream ends for from_host only when its last writer closes. This waits until the answering
  // thread is done, since that thread uses the same descriptor.
  browser_out.host.reset();
  EXPECT_TRUE(from_host.ends()) << "nothing was answered";
}

TEST_F(UnavailableAnswersTest, ABrowserThatStoppedReadingEndsTheAnswers) {
  // Closed before the request is sent, so the first answer is certain to meet a pipe without a
  // reader.
  browser_out.test.close();
  browser.send_frame(R"({"type":"ping","id":7,"version":1})");
  EXPECT_TRUE(ended());
}

}  // namespace
}  // namespace velmora::host
