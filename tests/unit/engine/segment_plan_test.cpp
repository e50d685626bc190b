/*
 * Pins the arithmetic that cuts a download into byte ranges. make_plan builds a plan from the
 * total size, range support and connection count; plan_segments chooses between the plan stored in
 * a job and a fresh one; split_largest_segment cuts a plan further while segments are busy. Two
 * rules run through the numbers: segment ends are inclusive, and a cut leaves at least 1 MiB on
 * both sides. The part file appears here just as a length, so no disk or network is involved.
 */
#include "engine/segment_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmora {
namespace {

using ::testing::ElementsAre;

constexpr std::uint64_t open_end = Segment::open_end;

FetchJob job_of(std::optional<std::uint64_t> total, bool ranges, std::uint64_t connections) {
  FetchJob job;
  job.total = total;
  job.ranges = ranges;
  job.connections = connections;
  return job;
}

// The segment count is the smaller of the connections and the whole MiB in the total, but at least
// one: 3'000'000 bytes hold two whole MiB, so eight connections still give two segments. An
// unknown or zero total gives one open segment, because no last byte can be named.
TEST(SegmentPlan, NewPlans) {
  struct Case {
    std::optional<std::uint64_t> total;
    bool ranges;
    std::uint64_t connections;
    std::vector<Segment> plan;
  };
  const Case cases[] = {
      {3'000'000, true, 8, {{0, 1'499'999, 0}, {1'500'000, 2'999'999, 0}}},
      {500'000, true, 8, {{0, 499'999, 0}}},
      {5'000'000, true, 0, {{0, 4'999'999, 0}}},
      {5'000'000, false, 8, {{0, 4'999'999, 0}}},
      {std::nullopt, true, 8, {{0, open_end, 0}}},
      {0, true, 8, {{0, open_end, 0}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_plan(job_of(c.total, c.ranges, c.connections)), c.plan)
        << c.total.value_or(0) << " " << c.connections;
  }

  auto eight = make_plan(job_of(10'485'760, true, 8));
  ASSERT_EQ(eight.size(), 8u);
  for (std::size_t i = 0; i < eight.size(); ++i) {
    EXPECT_EQ(eight[i], (Segment{i * 1'310'720, i * 1'310'720 + 1'310'719, 0}));
  }

  // One range per whole MiB, the last one taking the remainder.
  auto ten = make_plan(job_of(10'485'761, true, 16));
  ASSERT_EQ(ten.size(), 10u);
  EXPECT_EQ(ten[0], (Segment{0, 1'048'575, 0}));
  EXPECT_EQ(ten[9], (Segment{9'437'184, 10'485'760, 0}));
}

// A false result means job.segments was left untouched. The furthest recorded progress ends at
// 3'000'000 + 10, well within the 4'000'000 bytes on disk.
TEST(SegmentPlan, AStoredPlanIsKeptWhenThePartFileBacksIt) {
  FetchJob job = job_of(4'000'000, true, 4);
  job.segments = {{0, 999'999, 500}, {1'000'000, 3'999'999, 0}, {3'000'000, 3'999'999, 10}};
  const auto stored = job.segments;
  EXPECT_FALSE(plan_segments(job, 4'000'000));
  EXPECT_EQ(job.segments, stored);

  // Nothing recorded yet: a missing file loses nothing.
  job.segments = {{0, 3'999'999, 0}};
  EXPECT_FALSE(plan_segments(job, std::nullopt));
  EXPECT_THAT(job.segments, ElementsAre(Segment{0, 3'999'999, 0}));
}

// A true result means the stored progress was dropped. That progress reaches 2'000'000 + 1'000 =
// 2'001'000 bytes into the file, so a length of 2'000'999 is one byte short. With one connection
// the fresh plan is a single segment, which cannot be mistaken for the stored pair.
TEST(SegmentPlan, ProgressThatCannotBeResumedStartsAFreshPlan) {
  const std::vector<Segment> stored{{0, 1'999'999, 700}, {2'000'000, 3'999'999, 1'000}};
  const std::vector<Segment> fresh{{0, 3'999'999, 0}};
  struct Case {
    const char* why;
    bool ranges;
    std::optional<std::uint64_t> part_file_length;
  };
  const Case cases[] = {
      {"no range support", false, 4'000'000},
      {"part file missing", true, std::nullopt},
      {"part file shorter than the progress", true, 2'000'999},
  };
  for (const Case& c : cases) {
    FetchJob job = job_of(4'000'000, c.ranges, 1);
    job.segments = stored;
    EXPECT_TRUE(plan_segments(job, c.part_file_length)) << c.why;
    EXPECT_EQ(job.segments, fresh) << c.why;
  }
  FetchJob job = job_of(4'000'000, true, 1);
  job.segments = stored;
  EXPECT_FALSE(plan_segments(job, 2'001'000));  // just long enough
}

// The connection count is clamped to 1 through 16, and drops to 1 when ranges or the total are
// unknown or absent. Size plays no part: 100 bytes still allow six.
TEST(SegmentPlan, ConnectionLimit) {
  EXPECT_EQ(connection_limit(job_of(100, true, 20)), 16u);
  EXPECT_EQ(connection_limit(job_of(100, true, 0)), 1u);
  EXPECT_EQ(connection_limit(job_of(100, true, 6)), 6u);
  EXPECT_EQ(connection_limit(job_of(100, false, 6)), 1u);
  EXPECT_EQ(connection_limit(job_of(std::nullopt, true, 6)), 1u);
}

// The cut halves what remains, not the whole segment: 9'000'000 bytes are left after the first
// 1'000'000, so the new segment starts at 1'000'000 + 4'500'000. The result is the new segment's
// index.
TEST(SegmentPlan, SplitHalvesTheBusySegmentWithTheMostRemaining) {
  std::vector<Segment> segments{{0, 9'999'999, 1'000'000}};
  EXPECT_EQ(split_largest_segment(segments, {true}), 1u);
  EXPECT_THAT(segments,
              ElementsAre(Segment{0, 5'499'999, 1'000'000}, Segment{5'500'000, 9'999'999, 0}));
}

TEST(SegmentPlan, SplitCandidates) {
  struct Case {
    const char* why;
    std::vector<Segment> segments;
    std::vector<bool> busy;
    std::optional<std::size_t> split;
  };
  const Case cases[] = {
      {"2 MiB - 1 remaining", {{0, 2'097'150, 0}}, {true}, std::nullopt},
      {"exactly 2 MiB remaining", {{100, 2'097'251, 0}}, {true}, 1},
      {"idle segments are not split", {{0, 9'999'999, 0}}, {false}, std::nullopt},
      {"open segments are not split", {{0, open_end, 0}}, {true}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto segments = c.segments;
    EXPECT_EQ(split_largest_segment(segments, c.busy), c.split) << c.why;
  }
  std::vector<Segment> exact{{100, 2'097'251, 0}};
  split_largest_segment(exact, {true});
  EXPECT_EQ(exact[1].start, 100u + 1'048'576u);

  // On a tie the later segment is split.
  std::vector<Segment> tie{{0, 4'999'999, 0}, {5'000'000, 9'999'999, 0}};
  EXPECT_EQ(split_largest_segment(tie, {true, true}), 2u);
  EXPECT_EQ(tie[1].end, 7'499'999u);
  EXPECT_EQ(tie[0].end, 4'999'999u);
}

}  // namespace
}  // namespace velmora
