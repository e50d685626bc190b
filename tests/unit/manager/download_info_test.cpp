/*
 * Checks how a download record turns into JSON and back, along with the log limit and the state
 * helpers. Many checks start from one of two samples, a JSON text with just the required keys or a
 * record with its fields filled, and edit a copy to bring out a single effect. Key order, nulls
 * and the wording of faults are compared exactly. A second, streaming reader then gets a list of
 * good and broken texts and is held to the result of the first.
 */
#include "manager/download_info.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

// Holds no optional key, so whatever else a record read from it contains is a default. The edits
// below search for pieces of this text, so a changed spelling here breaks them.
constexpr std::string_view required_only =
    R"({"id":5,"title":"t","url":"https://x/a","label":"Original file","ext":"zip","dir":"",)"
    R"("state":"queued","downloaded":0,"part":1,"parts":1,"engine":"file","createdAt":1700000000000})";

// Fills every key that write_info_json writes, so a field lost on the way out or back shows up in
// the round trip.
DownloadInfo full_record() {
  DownloadInfo info;
  info.id = 42;
  info.title = "Ünïcode \"name\"\n";
  info.url = "https://example.com/f?a=1&b=/x";
  info.label = "1080p";
  info.ext = "mp4";
  info.dir = "/home/u/Videos";
  info.state = DownloadState::downloading;
  info.progress = 0.25;
  info.downloaded = 1024;
  info.total = 4096;
  info.speed = 512.5;
  info.eta = 6;
  info.part = 2;
  info.parts = 2;
  info.file = "/home/u/Videos/a.mp4";
  info.error = "x";
  info.warning = "w";
  info.engine = "media";
  // The open end is the largest 64-bit value, written as the plain number 18446744073709551615,
  // and has to come back whole.
  info.segments = std::vector<Segment>{{0, 1023, 1024}, {1024, Segment::open_end, 0}};
  info.connections = 3;
  info.created_at = 1700000000000;
  info.queue_pos = -7;
  info.finished_at = 1700000000999;
  info.page_url = "https://example.com/";
  info.log = {{1, "Added"}, {2, "Downloading"}};
  info.category = "video";
  info.queue = "q1700000000000";
  info.speed_limit_kbps = 300;
  return info;
}

TEST(DownloadInfo, RoundTripsFullAndEmptyRecords) {
  DownloadInfo full = full_record();
  EXPECT_EQ(read_download_info(write_info_json(full)).value(), full);

  DownloadInfo empty;
  empty.engine = "file";
  EXPECT_EQ(read_download_info(write_info_json(empty)).value(), empty);
}

TEST(DownloadInfo, WritesEveryKeyInOrderWithNulls) {
  DownloadInfo info = read_download_info(required_only).value();
  // JSON has no NaN, so a speed that isn't a number has to come out as null.
  info.speed = std::nan("");
  EXPECT_EQ(write_info_json(info),
            R"({"id":5,"title":"t","url":"https://x/a","label":"Original file","ext":"zip",)"
            R"("dir":"","state":"queued","progress":null,"downloaded":0,"total":null,"speed":null,)"
            R"("eta":null,"part":1,"parts":1,"file":null,"error":null,"warning":null,)"
            R"("engine":"file","segments":null,"connections":null,"createdAt":1700000000000,)"
            R"("queuePos":0,"finishedAt":null,"pageUrl":null,"log":[],"category":"",)"
            R"("queue":"main","speedLimitKbps":0})");
}

TEST(DownloadInfo, SegmentsAndLogAreWrittenInTheirKeyOrder) {
  DownloadInfo info = full_record();
  std::string text = write_info_json(info);
  EXPECT_NE(text.find(R"("segments":[{"start":0,"end":1023,"done":1024},)"
                      R"({"start":1024,"end":18446744073709551615,"done":0}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("log":[{"at":1,"text":"Added"},{"at":2,"text":"Downloading"}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"("queuePos":-7)"), std::string::npos);
}

TEST(DownloadInfo, RefusesBrokenRecords) {
  // Swaps the first match of from. If the sample doesn't contain it, find returns npos and replace
  // throws std::out_of_range.
  auto with = [](std::string_view from, std::string_view to) {
    std::string text(required_only);
    text.replace(text.find(from), from.size(), to);
    return read_download_info(text);
  };
  struct Case {
    std::string_view from, to, fault;
  };
  // Columns count from 1. In the duplicate case the text begins {"id":5,"id":6 and column 12 is
  // the closing quote of the second key. In the last case the record takes 178 characters, a space
  // follows, and the stray x is column 180. The number 4294967296 is one more than 32 bits can
  // hold.
  const Case cases[] = {
      {R"(,"engine":"file")", "", "missing field `engine`"},
      {R"("queued")", R"("Queued")",
       "unknown variant `Queued`, expected one of `queued`, `downloading`, `merging`, "
       "`converting`, `finishing`, `paused`, `done`, `error`, `cancelled`"},
      {R"("downloaded":0)", R"("downloaded":1.5)",
       "invalid type: floating point `1.5`, expected u64"},
      {R"("parts":1)", R"("parts":4294967296)",
       "invalid value: integer `4294967296`, expected u32"},
      {R"("id":5)", R"("id":5,"queue":null)", "invalid type: null, expected a string"},
      {R"("id":5)", R"("id":5,"id":6)", "duplicate field `id` at line 1 column 12"},
      {R"("createdAt":1700000000000})", R"("createdAt":1700000000000} x)",
       "trailing characters at line 1 column 180"},
  };
  for (const Case& c : cases) {
    auto r = with(c.from, c.to);
    ASSERT_FALSE(r.has_value()) << c.to;
    EXPECT_EQ(r.error().text(), c.fault);
  }
}

TEST(DownloadInfo, DefaultsAndUnknownKeys) {
  std::string text(required_only);
  // Position 1 is just behind the opening brace. The unknown key is skipped with its nested value,
  // and null counts as absent for progress, whereas queue refuses null.
  text.insert(1, R"("thumbnail":{"x":[1]},"progress":null,)");
  DownloadInfo info = read_download_info(text).value();
  EXPECT_EQ(info.queue, "main");
  EXPECT_EQ(info.category, "");
  EXPECT_EQ(info.queue_pos, 0);
  EXPECT_EQ(info.speed_limit_kbps, 0u);
  EXPECT_TRUE(info.log.empty());
  EXPECT_FALSE(info.progress || info.total || info.segments || info.page_url);
}

// The store reads its rows straight from their texts: that read must accept exactly what the
// tree read accepts, with the same record.
TEST(DownloadInfo, TheStreamedReadAgreesWithTheTreeRead) {
  auto streamed = [](std::string_view text) {
    return json::read_streamed<DownloadInfo>(
        text, [](json::Cursor& c, DownloadInfo& out) { return read(c, out); });
  };
  // Unlike the helper of the same name above, this returns the edited text unread, because the
  // text has to go through both readers.
  auto with = [](std::string_view from, std::string_view to) {
    std::string text(required_only);
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string texts[] = {
      std::string(required_only),
      write_info_json(full_record()),
      write_info_json(DownloadInfo{}),
      with("{", R"({"thumbnail":{"x":[1]},"progress":null,)"),
      with(R"("title")", R"("title")"),
      with(R"("id":5)", R"("id":5,"id":6)"),
      with(R"("id":5)", R"("id":5,"thumb":1,"thumb":2)"),
      with(R"("id":5)", R"("id":5,"thumb":{"a":1,"a":2})"),
      with(R"("id":5)", R"("id":5,"log":[{"at":1,"text":"a","at":2}])"),
      with(R"("id":5)", R"("id":5,"segments":[{"start":0,"end":1,"done":"x"}])"),
      with(R"("id":5)", R"("id":5,"queue":null)"),
      with(R"("id":5)", R"("id":-5)"),
      with(R"("id":5)", R"("id":5.0)"),
      with(R"("state":"queued")", R"("state":1)"),
      with(R"("state":"queued")", R"("state":"Queued")"),
      with(R"(,"engine":"file")", ""),
      with("}", "} x"),
      with("}", ""),
      "[]",
      "",
  };
  for (const std::string& text : texts) {
    auto tree = read_download_info(text);
    auto stream = streamed(text);
    // The readers must agree on what they accept; the wording of their errors isn't compared.
    ASSERT_EQ(stream.has_value(), tree.has_value()) << text;
    if (tree) {
      EXPECT_EQ(*stream, *tree) << text;
    }
  }
}

TEST(DownloadInfo, LogKeepsTheNewestHundredLines) {
  DownloadInfo info;
  // Pushes 101 lines with the times 0 to 100. The limit of 100 drops the line at 0, so the front
  // is 1.
  for (std::uint64_t i = 0; i < 101; ++i)
    push_log_line(info, i, "line");
  ASSERT_EQ(info.log.size(), 100u);
  EXPECT_EQ(info.log.front().at, 1u);
  EXPECT_EQ(info.log.back().at, 100u);
}

TEST(DownloadState, NamesAndSets) {
  // Relies on the states counting up from 0 with cancelled last. A state added behind it would
  // escape the loop, and one put in earlier could shift the active range of 1 to 4.
  for (int i = 0; i <= static_cast<int>(DownloadState::cancelled); ++i) {
    auto state = static_cast<DownloadState>(i);
    EXPECT_EQ(download_state_from_name(download_state_name(state)), state);
    EXPECT_EQ(is_active(state), i >= 1 && i <= 4);
  }
  EXPECT_FALSE(download_state_from_name("Done").has_value());
  EXPECT_TRUE(is_stopped(DownloadState::error));
  EXPECT_FALSE(is_stopped(DownloadState::cancelled));
}

}  // namespace
}  // namespace velmora
