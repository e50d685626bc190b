#include "engine/progress_ticker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;

TEST(SpeedWindow, NeedsAnOldEnoughSampleThenAveragesOverTheWindow) {
  SpeedWindow window(3s, 300ms);
  const auto t0 = std::chrono::steady_clock::time_point{};
  EXPECT_EQ(window.add(t0, 0), std::nullopt);
  EXPECT_EQ(window.add(t0 + 200ms, 100), std::nullopt);
  // The third tick: the oldest sample is 0.4 s old.
  EXPECT_DOUBLE_EQ(*window.add(t0 + 400ms, 400), 1000.0);
  for (int tick = 3; tick <= 20; ++tick)
    window.add(t0 + tick * 200ms, tick * 1000);
  // At 4 s the samples older than 3 s are gone: measured against the one at 1 s.
  EXPECT_DOUBLE_EQ(*window.add(t0 + 4s, 25'000), (25'000.0 - 5'000.0) / 3.0);
}

TEST(SpeedWindow, AFallingTotalReadsAsZero) {
  SpeedWindow window(3s, 300ms);
  const auto t0 = std::chrono::steady_clock::time_point{};
  window.add(t0, 5'000'000);
  EXPECT_EQ(window.add(t0 + 1s, 1'000), 0.0);
  EXPECT_EQ(window.add(t0 + 2s, 2'000), 0.0);
  // Once the window has moved past the drop, the speed is real again.
  EXPECT_DOUBLE_EQ(*window.add(t0 + 4s, 4'000), 3'000.0 / 3.0);
}

TEST(ProgressTicker, ReportsAtOnceThenOnItsPeriodUntilStopped) {
  FetchJob job;
  job.total = 100;
  job.segments = {{0, 99, 40}};
  auto state = new_transfer_state(job, 1, true);
  std::mutex mutex;
  std::vector<std::pair<std::chrono::steady_clock::time_point, TransferSnapshot>> reports;
  EngineTimings timings;
  // Periods long enough that a loaded machine's scheduling delays can't blur them.
  timings.tick = 200ms;
  const auto start = std::chrono::steady_clock::now();
  ProgressTicker ticker(
      state,
      [&](const TransferSnapshot& s) {
        std::lock_guard lock(mutex);
        reports.emplace_back(std::chrono::steady_clock::now(), s);
      },
      {}, timings);
  std::this_thread::sleep_for(650ms);
  ticker.stop();
  const std::size_t count = reports.size();
  std::this_thread::sleep_for(300ms);

  std::lock_guard lock(mutex);
  EXPECT_EQ(reports.size(), count) << "no report after stop()";
  ASSERT_GE(count, 3u);
  EXPECT_LT(reports[0].first - start, 150ms);
  EXPECT_GE(reports[2].first - start, 390ms);
  const TransferSnapshot& first = reports[0].second;
  EXPECT_EQ(first.total, 100u);
  EXPECT_EQ(first.downloaded, 40u);
  EXPECT_EQ(first.speed, std::nullopt);
  EXPECT_TRUE(first.restarted);
  EXPECT_EQ(first.segments, (std::vector<Segment>{{0, 99, 40}}));
}

TEST(ProgressTicker, AReportIsOnDiskOnlyAfterASyncOnTheDurablePeriod) {
  for (const bool sync_works : {true, false}) {
    FetchJob job;
    job.total = 100;
    job.segments = {{0, 99, 40}};
    auto state = new_transfer_state(job, 1, false);
    std::mutex mutex;
    int syncs = 0;
    std::vector<TransferSnapshot> reports;
    EngineTimings timings;
    timings.tick = 50ms;
    timings.durable_period = 200ms;
    auto sync = [&]() -> std::expected<void, std::string> {
      std::lock_guard lock(mutex);
      ++syncs;
      if (sync_works) return {};
      return std::unexpected("Can't write the file: Input/output error");
    };
    ProgressTicker ticker(
        state,
        [&](const TransferSnapshot& s) {
          std::lock_guard lock(mutex);
          reports.push_back(s);
        },
        sync, timings);
    std::this_thread::sleep_for(700ms);
    ticker.stop();

    std::lock_guard lock(mutex);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.front().on_disk) << "the first tick comes before any sync";
    const auto on_disk = std::ranges::count_if(reports, &TransferSnapshot::on_disk);
    EXPECT_GE(syncs, 2) << sync_works;
    EXPECT_LE(syncs, 4) << "at most one sync per durable period";
    EXPECT_EQ(on_disk, sync_works ? syncs : 0);
    std::lock_guard state_lock(state->mutex);
    EXPECT_EQ(state->error,
              sync_works ? std::nullopt
                         : std::optional<std::string>("Can't write the file: Input/output error"));
  }
}

}  // namespace
}  // namespace velmora
