#include <gtest/gtest.h>

#include <chrono>

#include "engine/segment_worker.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A value that does not parse as a whole number, including one too large for the type, falls back
// to 2 seconds, as does a missing header. Blanks around the number and a leading plus are
// accepted, and 120 is capped at 60.
TEST(SegmentWorkerRules, RetryAfterSeconds) {
  struct Case {
    std::optional<std::string_view> value;
    std::uint64_t seconds;
  };
  const Case cases[] = {
      {"120", 60},
      {"7", 7},
      {"+7", 7},
      {" 7 ", 7},
      {"\t7", 7},
      {"0", 0},
      {"-7", 2},
      {"7s", 2},
      {"+", 2},
      {"Wed, 21 Oct 2015 07:28:00 GMT", 2},
      {"99999999999999999999", 2},
      {"\x80", 2},
      {std::nullopt, 2},
  };
  for (const Case& c : cases) {
    HeaderList headers;
    if (c.value) headers.add("Retry-After", std::string(*c.value));
    EXPECT_EQ(retry_after_seconds(headers), c.seconds) << c.value.value_or("(none)");
  }
}

// The number before the dash must equal the expected offset; the end and total are not compared.
// The "bytes " prefix may be absent or repeated, but a second blank after it makes the start
// unreadable.
TEST(SegmentWorkerRules, ContentRangeStart) {
  struct Case {
    std::optional<std::string_view> value;
    bool passes;
  };
  const Case cases[] = {
      {"bytes 1048576-2097151/10485760", true},
      {"bytes bytes 1048576-2097151/*", true},
      {"+1048576-2097151/10485760", true},
      {"bytes 1048577-2097151/10485760", false},
      {"bytes  1048576-2097151/10485760", false},
      {"bytes */10485760", false},
      {std::nullopt, false},
  };
  for (const Case& c : cases) {
    HeaderList headers;
    if (c.value) headers.add("Content-Range", std::string(*c.value));
    EXPECT_EQ(content_range_starts_at(headers, 1'048'576), c.passes) << c.value.value_or("(none)");
  }
}

// The wait doubles from one second: the sixth failure would give 32 s, which the default timings
// cap at 30 s.
TEST(SegmentWorkerRules, RetrySchedule) {
  const EngineTimings real;
  std::vector<std::chrono::nanoseconds> waits;
  for (std::uint32_t failures = 1; failures <= 8; ++failures) {
    waits.push_back(retry_wait(failures, real));
  }
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{1s, 2s, 4s, 8s, 16s, 30s, 30s, 30s}));
}

}  // namespace
}  // namespace velmora
