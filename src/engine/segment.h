#pragma once
// One byte range of an HTTP download: `start` and `end` are inclusive byte
// offsets, `done` counts the bytes of the range already written from `start`.
// A range of a file whose size is unknown ends at `open_end`. Plain data.

#include <cstdint>
#include <limits>
#include <vector>

#include "core/json/record_reader.h"
#include "core/json/writer.h"

namespace velmora {

struct Segment {
  static constexpr std::uint64_t open_end = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t done = 0;

  bool is_open() const { return end == open_end; }
  // Bytes of a closed range; meaningless for an open one.
  std::uint64_t length() const { return end - start + 1; }
  // Bytes still missing from a closed range (0 once it was shortened below `done`).
  std::uint64_t remaining() const { return done >= length() ? 0 : length() - done; }
  // An open range is never complete: it ends with its body.
  bool complete() const { return !is_open() && done >= length(); }

  friend bool operator==(const Segment&, const Segment&) = default;
};

// Stored form: {"start":…,"end":…,"done":…}, all three required; an open end
// is written as 18446744073709551615.
json::Status read(const json::Value& v, Segment& out);
json::Status read(json::Cursor& cursor, Segment& out);
void write_json(json::Writer& w, const Segment& segment);
// A list of them as one array, in list order (the job's plan, a download's progress).
void write_segments(json::Writer& w, const std::vector<Segment>& segments);

}  // namespace velmora
