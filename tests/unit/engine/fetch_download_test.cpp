/*
 * Runs the download engine against a loopback server whose behaviour is chosen in the request's
 * query: speed, early closes, stalls, changed files, missing range support. A test makes a job,
 * runs it through the fixture and then checks the outcome, the job's segments, the Range headers
 * the server saw and the bytes in the part file. The engine updates the job in place, so running
 * the same job again is a resume. Progress reports double as the hook by which tests stop a run at
 * a chosen point.
 */
#include "engine/fetch_download.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "core/json/parser.h"
#include "core/json/writer.h"
#include "engine/part_file.h"
#include "support/http/loopback_server.h"
#include "support/temp_folder.h"
#include "unit/engine/engine_loopback.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::file_body;
using test::LoopbackHttpServer;
using test::sha256_hex;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Pair;

constexpr std::uint64_t mib = 1024 * 1024;

std::uint64_t bytes_done(const std::vector<Segment>& segments) {
  std::uint64_t done = 0;
  for (const Segment& s : segments)
    done += s.done;
  return done;
}

bool all_complete(const std::vector<Segment>& segments) {
  return std::ranges::all_of(segments, &Segment::complete);
}

// The Range headers a resumed plan must send first: one per segment that still misses bytes.
std::set<std::string> resume_ranges(const std::vector<Segment>& segments) {
  std::set<std::string> ranges;
  for (const Segment& s : segments) {
    // The end is inclusive, as in the header itself: a segment from 0 to 1048575 with 1000 bytes
    // done asks for bytes=1000-1048575.
    if (!s.complete()) ranges.insert(fmt::format("bytes={}-{}", s.start + s.done, s.end));
  }
  return ranges;
}

class FetchDownloadTest : public ::testing::Test {
 protected:
  // Jobs made here share one part path, so a test that runs a second, unrelated job has to remove
  // the first one's file beforehand. A size of nullopt stands for a length not known in advance.
  FetchJob job_for(std::string_view target, std::optional<std::uint64_t> size,
                   std::uint64_t connections, bool ranges = true) const {
    FetchJob job;
    job.url = server_.url(target);
    job.part_path = dir_ / "file.bin.vlpart";
    job.total = size;
    job.ranges = ranges;
    job.connections = connections;
    return job;
  }

  // One call of the engine; every snapshot is kept, and `on_report` sees it too.
  FetchOutcome fetch(FetchJob& job, JobControl& control,
                     std::function<void(const TransferSnapshot&)> on_report = {}) {
    // A client that a test has already set is kept, which is how the stall test gets its shorter
    // timeout.
    if (!client_) client_ = test::quick_client();
    reports_.clear();
    FetchContext context{.client = *client_,
                         .extra_headers = extra_headers_,
                         .report_progress =
                             [&](const TransferSnapshot& snapshot) {
                               // Stored before the callback runs, so a snapshot is kept even when
                               // the callback throws.
                               reports_.push_back(snapshot);
                               if (on_report) on_report(snapshot);
                             },
                         .control = &control,
                         .next_part_path = {},
                         .part_file_made = {}};
    return fetch_download(job, context, timings_);
  }

  // A run stopped once at least `bytes` are down, as a pause would stop it.
  FetchOutcome fetch_until(FetchJob& job, std::uint64_t bytes) {
    // The stop is asked for from within a report, so more than `bytes` may be down by then;
    // callers check for at least that amount. The control lives for this one run, and a later
    // resume starts with one that was not killed.
    JobControl control;
    return fetch(job, control, [&](const TransferSnapshot& snapshot) {
      if (snapshot.downloaded >= bytes) control.kill_job();
    });
  }

  FetchOutcome fetch(FetchJob& job) {
    JobControl control;
    return fetch(job, control);
  }

  std::vector<std::string> ranges_sent() const {
    std::vector<std::string> ranges;
    for (const auto& request : server_.requests()) {
      // A request without a Range header is kept as an empty string, so a plain request for the
      // whole file remains visible in the list.
      ranges.push_back(request.header("Range").value_or(""));
    }
    return ranges;
  }

  std::string part_file() const { return test::read_all(dir_ / "file.bin.vlpart"); }

  // Resumes a stopped job: the server must see exactly `ranges` first, and the file must
  // come out whole.
  void resume_from(FetchJob& job, const std::set<std::string>& ranges, std::uint64_t size) {
    // Forgets the first run's requests, which would otherwise be mixed in with the ranges of the
    // resume.
    server_.reset();
    ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
    auto sent = ranges_sent();
    // Compared as sets because parallel connections reach the server in no fixed order.
    EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), ranges);
    EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, size)));
  }

  LoopbackHttpServer server_;
  test::TempFolder dir_;
  std::optional<HttpClient> client_;  // made on first use: a test may fork before it
  EngineTimings timings_ = test::quick_timings();
  HeaderList extra_headers_;
  std::vector<TransferSnapshot> reports_;
};

// The first report comes from the ticker's thread; one that throws ends the ticks, not the
// program or the download.
TEST_F(FetchDownloadTest, AProgressReportThatThrowsLeavesTheDownloadRunning) {
  constexpr std::uint64_t size = 2 * mib;
  FetchJob job = job_for("/file?size=2097152", size, 2);
  JobControl control;
  bool thrown = false;
  const FetchOutcome outcome = fetch(job, control, [&](const TransferSnapshot&) {
    // The exchange returns the old value, so just the first report throws and later ones would
    // pass.
    if (!std::exchange(thrown, true)) throw std::runtime_error("report failed");
  });
  EXPECT_EQ(outcome.kind, FetchOutcome::Kind::success);
  EXPECT_TRUE(thrown);
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, size)));
}

TEST_F(FetchDownloadTest, DownloadsOverSeveralConnectionsIntact) {
  // 8,388,608 + 12,345 = 8,400,953, the size in the URL. It doesn't divide evenly by 8, so the
  // segments can't all be equally long, and a wrong boundary would show in the digest.
  constexpr std::uint64_t size = 8 * mib + 12'345;
  FetchJob job = job_for("/file?size=8400953&etag=%22v1%22", size, 8);
  job.validator = ETag{"\"v1\""};
  job.headers = {{"Referer", "http://page.org/"}};
  extra_headers_ = {{"Cookie", "a=1"}};

  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, size)));
  EXPECT_EQ(job.total, size);
  EXPECT_EQ(job.segments.size(), 8u);
  EXPECT_TRUE(all_complete(job.segments));

  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 8u);
  auto headers = requests[0].headers;
  // Removes the headers whose values this test doesn't fix; what remains has to match in order:
  // the job's own, the extra ones, then the range and its validator.
  std::erase_if(headers, [](const auto& h) {
    return h.first == "Host" || h.first == "User-Agent" || h.first == "Accept";
  });
  // Whichever connection came first is at index 0, so its range is checked by prefix alone.
  EXPECT_THAT(headers, ElementsAre(Pair("Referer", "http://page.org/"), Pair("Cookie", "a=1"),
                                   Pair("Range", testing::StartsWith("bytes=")),
                                   Pair("If-Range", "\"v1\"")));

  ASSERT_GE(reports_.size(), 2u);
  EXPECT_EQ(reports_.front().speed, std::nullopt);
  const TransferSnapshot& last = reports_.back();
  EXPECT_EQ(last.speed, std::nullopt);
  EXPECT_EQ(last.connections, 0u);
  EXPECT_EQ(last.downloaded, size);
  EXPECT_FALSE(last.restarted);
  EXPECT_TRUE(last.on_disk) << "a run's last report counts only synced bytes";
}

TEST_F(FetchDownloadTest, APausedDownloadResumesFromItsStoredOffsets) {
  FetchJob job = job_for("/file?size=4194304&rate=2000000", 4 * mib, 4);
  ASSERT_EQ(fetch_until(job, mib).kind, FetchOutcome::Kind::stopped);
  ASSERT_GE(bytes_done(job.segments), mib);
  // Guards the test itself: with nothing left to fetch, the resume would prove nothing.
  ASSERT_FALSE(all_complete(job.segments));
  // The part file has its full length although much of it isn't downloaded yet, so its size says
  // nothing about progress; the segments do.
  EXPECT_EQ(part_file_length(job.part_path), 4 * mib);
  // The expected ranges are worked out before the call, since the resume changes the job's
  // segments.
  resume_from(job, resume_ranges(job.segments), 4 * mib);
}

TEST_F(FetchDownloadTest, ADownloadResumesFromTheStoreAfterTheProcessWasKilled) {
  const fs::path store = dir_ / "job.json";
  const FetchJob initial = job_for("/file?size=4194304&rate=1000000", 4 * mib, 4);
  // The fork comes before the fixture's client is made; the child builds its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child saves the job with each report, as the runner saves the download's row, and
    // records the part file it made, as the runner does.
    FetchJob job = initial;
    FetchJob base = initial;
    JobControl control;
    FetchContext context{.client = test::quick_client(),
                         .extra_headers = {},
                         .report_progress =
                             [&](const TransferSnapshot& snapshot) {
                               // A snapshot brings the segments and the total; the other fields
                               // come from the job as it was when its part file was made.
                               FetchJob saved = base;
                               saved.segments = snapshot.segments;
                               saved.total = snapshot.total;
                               json::Writer w;
                               write_json(w, saved);
                               // The stream is a temporary, closed at the end of this statement,
                               // so the text is written out before the rename. The rename swaps
                               // the file in one step, and the polling parent reads either the
                               // previous job or the new one, not half of one.
                               std::ofstream(store.string() + ".tmp") << w.text();
                               fs::rename(store.string() + ".tmp", store);
                             },
                         .control = &control,
                         .next_part_path = {},
                         .part_file_made = [&](const FetchJob& made) { base = made; }};
    // The child leaves through _exit right after this, so it runs none of the destructors or exit
    // handlers it inherited from the test process.
    fetch_download(job, context, timings_);
    ::_exit(0);
  }

  FetchJob stored;
  const auto give_up = std::chrono::steady_clock::now() + 10s;
  // Waits until the stored job, not the child's memory, shows 1 MiB, for at most about ten
  // seconds. Text that doesn't parse just leads to another round.
  while (bytes_done(stored.segments) < mib && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(10ms);
    if (auto parsed = json::parse(test::read_all(store))) {
      ASSERT_TRUE(read(*parsed, stored));
    }
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A normal exit would mean the download had ended by itself, and the resume below would no
  // longer test a killed process.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished before it was killed";
  ASSERT_FALSE(all_complete(stored.segments));
  resume_from(stored, resume_ranges(stored.segments), 4 * mib);
}

TEST_F(FetchDownloadTest, APartFileDeletedWhilePausedStartsAFreshPlan) {
  FetchJob job = job_for("/file?size=4194304&rate=2000000", 4 * mib, 4);
  ASSERT_EQ(fetch_until(job, mib).kind, FetchOutcome::Kind::stopped);
  fs::remove(job.part_path);
  // The saved offsets are worthless without the file, so four new quarters are expected: 4 MiB / 4
  // = 1,048,576 bytes, the first being 0 to 1048575.
  resume_from(job,
              {"bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-3145727",
               "bytes=3145728-4194303"},
              4 * mib);
}

TEST_F(FetchDownloadTest, AnIdleConnectionStealsHalfOfTheSlowestSegment) {
  // The first half of the file comes slowly, the second at full speed: slowly enough that the
  // second connection ends first even on a loaded machine.
  FetchJob job = job_for("/file?size=5242880&rate=1500000&rate_at=0", 5 * mib, 2);
  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  // The plan starts with two segments and a steal appends another, so index 2 is the first one
  // stolen. Later steals may add more.
  ASSERT_GE(job.segments.size(), 3u);
  const Segment& stolen = job.segments[2];
  // The victim is shortened to end right before the stolen part, which keeps its old end: half of
  // 5 MiB is 2,621,440, so the last byte is 2621439. The two parts neither overlap nor leave a
  // gap.
  EXPECT_EQ(job.segments[0].end + 1, stolen.start);
  EXPECT_EQ(stolen.end, 5 * mib / 2 - 1);
  EXPECT_THAT(ranges_sent(), Contains(fmt::format("bytes={}-{}", stolen.start, stolen.end)));
  EXPECT_TRUE(all_complete(job.segments));
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, 5 * mib)));
}

TEST_F(FetchDownloadTest, AServerThatIgnoresRangesGetsOneConnectionAndNoWarning) {
  FetchJob job = job_for("/file?size=3000000&norange=1", 3'000'000, 4);
  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  EXPECT_FALSE(job.ranges);
  // One segment covers the file: the inclusive end is 2,999,999 while the bytes done are
  // 3,000,000.
  EXPECT_THAT(job.segments, ElementsAre(Segment{0, 2'999'999, 3'000'000}));
  EXPECT_EQ(ranges_sent().back(), "");
  // Falling back to a single plain request is not a changed file, so no report may carry the
  // restart flag.
  EXPECT_TRUE(std::ranges::none_of(reports_, &TransferSnapshot::restarted));
  EXPECT_EQ(part_file(), file_body(0, 3'000'000));
}

TEST_F(FetchDownloadTest, AFileChangedOnTheServerStartsOverWithAWarning) {
  FetchJob job = job_for("/file?size=4194304&rate=2000000&etag=%22v1%22", 4 * mib, 4);
  job.validator = ETag{"\"v1\""};
  ASSERT_EQ(fetch_until(job, mib).kind, FetchOutcome::Kind::stopped);

  server_.change();
  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  // The job takes over the new copy's validator; with the old one, a later resume would be seen as
  // yet another change.
  EXPECT_EQ(job.validator, Validator(ETag{"\"changed\""}));
  EXPECT_TRUE(reports_.back().restarted);
  // The last argument picks the second version of the contents, so bytes kept from the first run
  // would spoil the digest.
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, 4 * mib, 2)));
}

TEST_F(FetchDownloadTest, ARangeFromACopyOfAnotherSizeStartsOverInsteadOfMixingTwoFiles) {
  // No validator ties the connections together: the first two see the old 4 MiB copy, every
  // later one a new 5 MiB copy, which only the size in Content-Range gives away.
  FetchJob job = job_for("/file?size=4194304&change_after=2&size2=5242880", 4 * mib, 4);
  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  // The total follows the new copy, from 4 MiB to 5 MiB.
  EXPECT_EQ(job.total, 5 * mib);
  EXPECT_EQ(job.validator, Validator(ETag{"\"changed\""}));
  EXPECT_TRUE(reports_.back().restarted);
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, 5 * mib, 2)));
}

TEST_F(FetchDownloadTest, AServerThatEndsEveryAnswerAfterOneMebibyteStillCompletes) {
  // Eleven answers cut short in a row: each brought bytes, so none counts towards the nine.
  constexpr std::uint64_t size = 12 * mib;
  FetchJob job = job_for(fmt::format("/file?size={}&close_at={}", size, mib), size, 1);
  const auto outcome = fetch(job);
  ASSERT_EQ(outcome.kind, FetchOutcome::Kind::success) << outcome.error;
  // 12 MiB in answers of 1 MiB makes 12 requests, so each retry went on where the last answer
  // broke off and fetched nothing twice.
  EXPECT_EQ(server_.requests().size(), 12u);
  EXPECT_EQ(sha256_hex(part_file()), sha256_hex(file_body(0, size)));
}

TEST_F(FetchDownloadTest, AServerThatKeepsChangingTheFileFailsAfterThreeRestarts) {
  // Every copy is cut short once, and has changed by the time the retry asks again.
  FetchJob job = job_for("/file?size=100000&version_every=2&close_at=1000", 100'000, 1);
  job.validator = ETag{"\"v1\""};
  auto outcome = fetch(job);
  EXPECT_EQ(outcome.kind, FetchOutcome::Kind::failure);
  EXPECT_EQ(outcome.error, "The server keeps changing the file. Try again later.");
  // The first plan and three restarts make four plans, and each takes two requests, one cut short
  // and one that finds the file changed: 4 x 2 = 8.
  EXPECT_EQ(server_.requests().size(), 8u);
}

TEST_F(FetchDownloadTest, AnUnknownSizeEndsWithTheBody) {
  FetchJob job = job_for("/file?size=300000&norange=1&chunked=1", std::nullopt, 8, false);
  ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success);
  // The total was unknown at the start and is filled in from the length of the body once it ends.
  EXPECT_EQ(job.total, 300'000u);
  EXPECT_THAT(job.segments, ElementsAre(Segment{0, 299'999, 300'000}));
  EXPECT_EQ(part_file(), file_body(0, 300'000));
  fs::remove(job.part_path);  // moved into place, as the runner would

  FetchJob empty = job_for("/file?size=0&norange=1&chunked=1", std::nullopt, 8, false);
  ASSERT_EQ(fetch(empty).kind, FetchOutcome::Kind::success);
  EXPECT_EQ(empty.total, 0u);
  // An inclusive end can't describe an empty range, so a file of zero bytes has no segments; its
  // part file is still made, with length 0.
  EXPECT_TRUE(empty.segments.empty());
  EXPECT_EQ(part_file_length(empty.part_path), 0u);
}

TEST_F(FetchDownloadTest, StallsAndLostHeadsAreRetried) {
  struct Case {
    std::string_view target;
    std::string_view retry_range;
  };
  // The retry starts after the bytes already received: at 100000 when the body stalled there, at 0
  // when the head never came. `only_first` lets the second request through normally.
  const Case cases[] = {
      {"/file?size=300000&stall_at=100000&stall=5&only_first=1", "bytes=100000-299999"},
      {"/file?size=300000&head_delay=5&only_first=1", "bytes=0-299999"},
  };
  // Has to be set before the first fetch, which would otherwise make a client with the longer
  // default stall.
  client_ = test::quick_client(300ms);
  for (const Case& c : cases) {
    server_.reset();
    FetchJob job = job_for(c.target, 300'000, 4);
    ASSERT_EQ(fetch(job).kind, FetchOutcome::Kind::success) << c.target;
    EXPECT_THAT(ranges_sent(), ElementsAre("bytes=0-299999", c.retry_range)) << c.target;
    EXPECT_EQ(part_file(), file_body(0, 300'000));
    fs::remove(job.part_path);  // moved into place, as the runner would
  }
}

TEST_F(FetchDownloadTest, ACancelledJobIsStoppedEvenAfterAWorkerFailed) {
  timings_.tick = 10s;  // the first report at once, then only the final one
  FetchJob job = job_for("/status/404", 1000, 1);
  JobControl control;
  int reports = 0;
  auto outcome = fetch(job, control, [&](const TransferSnapshot&) {
    // The second report is the final one, sent after the 404 has already failed the worker, so the
    // stop and the failure meet here and the stop has to win.
    if (++reports == 2) control.kill_job();
  });
  EXPECT_EQ(reports, 2);
  EXPECT_EQ(outcome.kind, FetchOutcome::Kind::stopped);

  // The same job with a control nobody killed shows the failure itself, which proves that the 404
  // was there to be hidden.
  JobControl fresh;
  EXPECT_EQ(fetch(job, fresh).error, "The server answered 404 Not Found.");
}

}  // namespace
}  // namespace velmora
