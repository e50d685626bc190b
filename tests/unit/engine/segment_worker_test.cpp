/*
 * Runs download_segment against a loopback server and checks how workers react to busy answers,
 * refusals, cut connections and cancels. state_for opens a real part file and builds the shared
 * TransferState; run_workers then lets one or more threads work on it until they return. After
 * that the tests compare the state's limit, retries, error and segments with the bytes on disk and
 * the requests the server saw. The query of each target tells the server how to misbehave.
 */
#include "engine/segment_worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/http/loopback_server.h"
#include "support/temp_folder.h"
#include "unit/engine/engine_loopback.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using test::file_body;
using test::LoopbackHttpServer;

// Workers run by hand against one TransferState, so that the state can be read afterwards.
class SegmentWorkerTest : public ::testing::Test {
 protected:
  // The total is derived from the last segment, whose end is inclusive, hence the + 1; an empty or
  // open plan has no total. It must run before run_workers and written, because it opens the part
  // file and sets file_.
  std::shared_ptr<TransferState> state_for(std::vector<Segment> segments, std::uint32_t limit,
                                           bool ranges = true) {
    FetchJob job;
    job.total = segments.empty() || segments.back().is_open()
                    ? std::nullopt
                    : std::optional(segments.back().end + 1);
    job.ranges = ranges;
    job.segments = std::move(segments);
    job.part_path = dir_ / "x.vlpart";
    job.owns_part_file = true;  // one plan after another in the same file
    auto file = open_part_file(job, true);
    EXPECT_TRUE(file) << file.error();
    file_ = *file;
    return new_transfer_state(job, limit, false);
  }

  // Returns after the workers have finished: the jthreads join when the vector is destroyed. The
  // vector is declared after source, so the join happens while the captured source is still alive,
  // and the caller can read state without a lock.
  void run_workers(std::string_view target, TransferState& state, int workers = 1) {
    SegmentSource source{server_.url(target), {}, std::nullopt};
    std::vector<std::jthread> threads;
    for (int i = 0; i < workers; ++i) {
      threads.emplace_back(
          [&] { download_segment(client_, source, *file_, state, control_, timings_); });
    }
  }

  std::string written() const { return test::read_all(dir_ / "x.vlpart"); }

  // Members are destroyed in reverse order, so file_ lets go of the part file before dir_ is torn
  // down.
  LoopbackHttpServer server_;
  test::TempFolder dir_;
  HttpClient client_ = test::quick_client();
  EngineTimings timings_ = test::quick_timings();
  JobControl control_;
  std::shared_ptr<PartFile> file_;
};

// Five busy answers take the limit from 16 to 1, where it stays. The success that follows sets the
// segment's retry count back to 0, so earlier failures do not add up over a long transfer.
TEST_F(SegmentWorkerTest, BusyAnswersHalveTheLimitDownToOne) {
  for (std::string_view target : {"/file?size=100000&fail_first=5",
                                  "/file?size=100000&fail_first=5&fail_status=429&retry_after=0"}) {
    server_.reset();
    auto state = state_for({{0, 99'999, 0}}, 16);
    run_workers(target, *state);
    EXPECT_EQ(state->limit, 1u) << target;  // 16, 8, 4, 2, 1, 1
    EXPECT_EQ(state->error, std::nullopt);
    EXPECT_EQ(state->retries, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(state->segments[0].complete());
    EXPECT_EQ(written(), file_body(0, 100'000));
  }
}

// The rate keeps the first worker's 100'000 bytes on the wire for about a tenth of a second, so
// the second worker's request overlaps it. With a single worker nobody else can explain the 403,
// and it ends the job at once.
TEST_F(SegmentWorkerTest, AForbiddenAnswerBacksOffOnlyWhenOthersAreBusy) {
  // The server takes one connection at a time: the second worker's 403 is a crowd.
  auto state = state_for({{0, 99'999, 0}, {100'000, 199'999, 0}}, 2);
  run_workers("/file?size=200000&limit=1&rate=1000000", *state, 2);
  EXPECT_EQ(state->error, std::nullopt);
  EXPECT_EQ(state->limit, 1u);
  EXPECT_EQ(written(), file_body(0, 200'000));

  server_.reset();
  auto alone = state_for({{0, 999, 0}}, 2);
  run_workers("/status/403", *alone);
  EXPECT_EQ(alone->error, "The server answered 403 Forbidden.");
  EXPECT_EQ(server_.requests().size(), 1u);  // not retried
}

// Nine requests are the first attempt plus eight retries, and the error reported is the last
// answer's. The reset clears the request log, without which the second case would count the first
// one's requests too.
TEST_F(SegmentWorkerTest, NineFailuresInARowEndTheJob) {
  struct Case {
    std::string_view target;
    std::string error;
  };
  const Case cases[] = {
      {"/status/500", "The server answered 500 Internal Server Error."},
      {"/file?size=1000", "The server refused the requested range."},  // asks past the end
  };
  for (const Case& c : cases) {
    server_.reset();
    auto state = state_for({{2000, 2999, 0}}, 1);
    run_workers(c.target, *state);
    EXPECT_EQ(state->error, c.error);
    EXPECT_EQ(state->retries, std::vector<std::uint32_t>{9});
    EXPECT_EQ(server_.requests().size(), 9u);
  }
}

// close_at cuts the body at 50'000 of 200'000 bytes on each attempt, so the failure count climbs
// to nine even though data kept arriving.
TEST_F(SegmentWorkerTest, WithoutRangesABodyCutShortIsNoProgress) {
  // Each retry starts from the first byte again, so bytes received do not count as progress.
  auto state = state_for({{0, 199'999, 0}}, 1, false);
  run_workers("/file?size=200000&norange=1&close_at=50000", *state);
  EXPECT_EQ(state->error, "The connection closed early.");
  EXPECT_EQ(state->retries, std::vector<std::uint32_t>{9});
  EXPECT_EQ(server_.requests().size(), 9u);
}

// only_first limits the cut to the first answer. The second request must carry no Range header,
// and its body has to overwrite the 50'000 bytes already in the file instead of following them.
TEST_F(SegmentWorkerTest, WithoutRangesARetryWritesTheBodyAgainFromItsStart) {
  auto state = state_for({{0, 199'999, 0}}, 1, false);
  run_workers("/file?size=200000&norange=1&close_at=50000&only_first=1", *state);
  EXPECT_EQ(state->error, std::nullopt);
  EXPECT_TRUE(state->segments[0].complete());
  EXPECT_EQ(written(), file_body(0, 200'000));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Range"), std::nullopt);
}

// The done count may cover just those bytes that reached the file, or a later resume would skip a
// gap. A cancel is no failure: the error stays empty, and the segment is no longer marked busy.
TEST_F(SegmentWorkerTest, ACancelDuringTheLimiterSleepKeepsTheWrittenBytes) {
  auto state = state_for({{0, 3'999'999, 0}}, 1);
  control_.set_limiters({std::make_shared<RateLimiter>(100'000, 0, 0.25)});
  std::jthread killer([&] {
    std::this_thread::sleep_for(150ms);
    control_.kill_job();
  });
  run_workers("/file?size=4000000", *state);
  const std::uint64_t done = state->segments[0].done;
  EXPECT_GT(done, 0u);
  EXPECT_LT(done, 4'000'000u);
  EXPECT_EQ(written().substr(0, done), file_body(0, done));
  EXPECT_FALSE(state->busy[0]);
  EXPECT_EQ(state->error, std::nullopt);
}

// The length becomes known when the body ends. Zero bytes leave no range to describe, so the plan
// ends up empty and the total becomes 0.
TEST_F(SegmentWorkerTest, AnOpenSegmentWithAnEmptyBodyLeavesAnEmptyFile) {
  auto state = state_for({{0, Segment::open_end, 0}}, 1, false);
  run_workers("/file?size=0&norange=1&chunked=1", *state);
  EXPECT_EQ(state->error, std::nullopt);
  EXPECT_TRUE(state->segments.empty());
  EXPECT_EQ(state->total, 0u);
}

}  // namespace
}  // namespace velmora
