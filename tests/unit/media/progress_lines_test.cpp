#include "media/progress_lines.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace velmora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();

std::string describe(const MediaProgress& event) {
  if (const auto* phase = std::get_if<MediaPhase>(&event)) {
    switch (*phase) {
      case MediaPhase::merging:
        return "merging";
      case MediaPhase::converting:
        return "converting";
      case MediaPhase::finishing:
        return "finishing";
    }
  }
  const auto& t = std::get<MediaTransfer>(event);
  auto text = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
  return fmt::format("part {}/{} {}/{} speed {} eta {}", t.part, t.parts, t.downloaded,
                     text(t.total), text(t.speed), text(t.eta));
}

// One run's tally fed line by line at chosen moments after the start.
class Lines {
 public:
  explicit Lines(std::vector<std::optional<std::uint64_t>> part_sizes = {})
      : tally_(part_sizes, start_) {
    job.part_sizes = std::move(part_sizes);
  }

  Lines& at(std::chrono::milliseconds after, std::string_view text, bool from_stderr = false) {
    handle_output_line(tally_, job, {from_stderr, std::string(text)}, start_ + after,
                       [this](const MediaProgress& event) { events.push_back(describe(event)); });
    return *this;
  }
  Lines& err(std::chrono::milliseconds after, std::string_view text) {
    return at(after, text, true);
  }

  const FileTally& tally() const { return tally_; }

  MediaJob job;
  std::vector<std::string> events;

 private:
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  FileTally tally_;
};

std::string dl(std::string_view fields) {
  return fmt::format("VLDL {{{}}}", fields);
}

struct LinesCase {
  const char* name;
  std::vector<std::optional<std::uint64_t>> part_sizes;
  std::vector<std::tuple<int, bool, std::string>> lines;  // ms after the start, stderr, text
  std::vector<std::string> events;
};

TEST(ProgressLinesTest, LinesGiveTheseReportsAndPhases) {
  const std::string video = R"("filename":"/d/v.f137.mp4")";
  const std::string audio = R"("filename":"/d/v.f251.webm")";
  const std::vector<LinesCase> cases{
      {"the first line is reported at once, then one report per 200 ms",
       {1000},
       {{0, false,
         dl(R"("status":"downloading","downloaded_bytes":100,"total_bytes":1000,"speed":50,"eta":18.9,)" +
            video)},
        {100, false, dl(R"("status":"downloading","downloaded_bytes":200,)" + video)},
        {199, true, dl(R"("status":"downloading","downloaded_bytes":300,)" + video)},
        {200, false, dl(R"("status":"downloading","downloaded_bytes":400,"speed":null,)" + video)},
        {250, false,
         dl(R"("status":"finished","downloaded_bytes":1000,"total_bytes":1000,)" + video)}},
       {"part 1/1 100/1000 speed 50 eta 18", "part 1/1 400/1000 speed - eta -",
        "part 1/1 1000/1000 speed - eta -"}},
      {"video then audio: the planned sizes until yt-dlp reports its own",
       {100'000'000, 10'000'000},
       {{0, false, dl(R"("downloaded_bytes":50000000,)" + video)},
        {300, false, dl(R"("status":"finished","downloaded_bytes":100000000,)" + video)},
        {600, false,
         dl(R"("downloaded_bytes":1000000,"total_bytes_estimate":12000000.5,)" + audio)},
        {900, false,
         dl(R"("downloaded_bytes":2000000,"total_bytes":11000000,"total_bytes_estimate":12000000,)" +
            audio)}},
       {"part 1/2 50000000/110000000 speed - eta -", "part 1/2 100000000/110000000 speed - eta -",
        "part 2/2 101000000/112000000 speed - eta -",
        "part 2/2 102000000/111000000 speed - eta -"}},
      {"a file not planned for adds a part of unknown size",
       {10, 20},
       {{0, false, dl(R"("downloaded_bytes":10,"filename":"a")")},
        {200, false, dl(R"("downloaded_bytes":20,"filename":"b")")},
        {400, false, dl(R"("downloaded_bytes":5,"filename":"c")")},
        {600, false, dl(R"("downloaded_bytes":6,"total_bytes":7,"filename":"c")")}},
       {"part 1/2 10/30 speed - eta -", "part 2/2 30/30 speed - eta -",
        "part 3/3 35/- speed - eta -", "part 3/3 36/37 speed - eta -"}},
      {"names that alternate count as new parts",
       {},
       {{0, false, dl(R"("downloaded_bytes":1,"total_bytes":1,"filename":"A")")},
        {200, false, dl(R"("downloaded_bytes":2,"total_bytes":2,"filename":"B")")},
        {400, false, dl(R"("downloaded_bytes":3,"total_bytes":3,"filename":"A")")}},
       {"part 1/1 1/1 speed - eta -", "part 2/2 3/3 speed - eta -", "part 3/3 6/6 speed - eta -"}},
      {"post-processors start phases at once; other states say nothing",
       {},
       {{0, false, R"(VLPP {"status":"started","postprocessor":"Merger"})"},
        {1, false, R"(VLPP {"status":"finished","postprocessor":"Merger"})"},
        {2, true, R"(VLPP {"status":"started","postprocessor":"ExtractAudio"})"},
        {3, false, R"(VLPP {"status":"started","postprocessor":"MoveFiles"})"},
        {4, false, R"(VLPP {"status":"started"})"},
        {5, false, R"(VLPP ["started","merger"])"},
        {6, false, R"(VLPP {"status":"Started","postprocessor":"Merger"})"}},
       {"merging", "converting", "finishing", "finishing", "finishing"}},
      {"a late line of a fetched file does not undo the merge",
       {100, 10},
       {{0, false, dl(R"("status":"finished","downloaded_bytes":100,)" + video)},
        {10, false, dl(R"("status":"finished","downloaded_bytes":10,)" + audio)},
        {20, false, R"(VLPP {"status":"started","postprocessor":"Merger"})"},
        {500, false, dl(R"("status":"finished","downloaded_bytes":10,)" + audio)},
        {900, false, dl(R"("status":"downloading","downloaded_bytes":10)")}},
       {"part 1/2 100/110 speed - eta -", "part 2/2 110/110 speed - eta -", "merging"}},
      {"a phase before the download does not hold back the download",
       {},
       {{0, false, R"(VLPP {"status":"started","postprocessor":"FFmpegThumbnailsConvertor"})"},
        {1, false, dl(R"("downloaded_bytes":5,"total_bytes":50,)" + video)},
        {2, false, R"(VLPP {"status":"started","postprocessor":"Merger"})"},
        {800, false, dl(R"("downloaded_bytes":7,"filename":"next-entry.mp4")")}},
       {"finishing", "part 1/1 5/50 speed - eta -", "merging", "part 2/2 12/- speed - eta -"}},
      {"marked lines that do not read are dropped",
       {},
       {{0, false, "VLDL {\"status\":\"downlo"},
        {1, false, R"(VLDL {"eta":1,"eta":2})"},
        {2, false, R"(VLDL {"speed":"fast"})"},
        {3, false, R"(VLDL {"speed":1} {"speed":2})"},
        {4, false, R"(VLDL [null,1,2,null,null,null])"},
        {5, false, "VLDL"},
        {6, false, R"(VLPP {"status":1})"},
        {7, false, R"(VLDL {"downloaded_bytes":1e999})"}},
       {}},
      {"the short form, extra keys and trailing blanks are read",
       {},
       {{0, false, R"(VLDL ["downloading",3,9,null,1.5,2,"f"]  )"},
        {300, false,
         R"(VLDL {"downloaded_bytes":4,"fragment_index":2,"filename":"f"})"
         "\t"}},
       {"part 1/1 3/9 speed 1.5 eta 2", "part 1/1 4/9 speed - eta -"}},
      {"absurd numbers stop at the ends of the range",
       {},
       {{0, false, R"(VLDL {"downloaded_bytes":1e300,"total_bytes":-5,"eta":1e30,"filename":"a"})"},
        {200, false,
         R"(VLDL {"downloaded_bytes":-5,"total_bytes":18446744073709551615,"filename":"b"})"},
        {400, false, R"(VLDL {"downloaded_bytes":123456789012345678901234567890,"filename":"b"})"}},
       {fmt::format("part 1/1 {}/0 speed - eta {}", most, most),
        fmt::format("part 2/2 {}/{} speed - eta -", most, most),
        fmt::format("part 2/2 {}/{} speed - eta -", most, most)}},
  };
  for (const LinesCase& c : cases) {
    SCOPED_TRACE(c.name);
    Lines lines(c.part_sizes);
    for (const auto& [ms, from_stderr, text] : c.lines)
      lines.at(std::chrono::milliseconds(ms), text, from_stderr);
    EXPECT_THAT(lines.events, ElementsAreArray(c.events));
  }
}

TEST(ProgressLinesTest, AClockThatReadsEarlierSendsNothingButAFinishedLine) {
  Lines lines;
  lines.at(500ms, dl(R"("downloaded_bytes":1,"filename":"a")"))
      .at(100ms, dl(R"("downloaded_bytes":2,"filename":"a")"))
      .at(400ms, dl(R"("status":"finished","downloaded_bytes":3,"filename":"a")"));
  EXPECT_THAT(lines.events,
              ElementsAre("part 1/1 1/- speed - eta -", "part 1/1 3/- speed - eta -"));
}

TEST(ProgressLinesTest, EveryNamedFileJoinsTheJobOnce) {
  Lines lines;
  lines.job.temp_files = {"/d/old.mp4"};
  lines.at(0ms, dl(R"("filename":"/d/v.f137.mp4")"))
      .at(1ms, dl(R"("filename":"/d//v.f137.mp4")"))
      .at(2ms, dl(R"("filename":"/d/old.mp4")"))
      .at(3ms, dl(R"("filename":"/d/v.f251.webm")"))
      .at(4ms, dl(R"("filename":"/d/v.f137.mp4")"))
      .at(5ms, dl(R"("downloaded_bytes":1)"));
  EXPECT_THAT(lines.job.temp_files, ElementsAre("/d/old.mp4", "/d/v.f137.mp4", "/d/v.f251.webm"));
}

TEST(ProgressLinesTest, TheLastFileLineNamesTheFinishedFile) {
  Lines lines;
  lines.at(0ms, R"(VLFILE "/d/first.mp4")");
  EXPECT_EQ(lines.tally().final_file, std::filesystem::path("/d/first.mp4"));
  lines.at(1ms, "VLFILE \"/d/Caf\\u00e9 \\\"live\\\".mp4\"  ");
  EXPECT_EQ(lines.tally().final_file, std::filesystem::path("/d/Café \"live\".mp4"));
  // A file line that does not read clears it: better no file than a wrong one.
  lines.at(2ms, R"(VLFILE /d/bare.mp4)");
  EXPECT_FALSE(lines.tally().final_file.has_value());
  lines.at(3ms, R"(VLFILE "/d/again.mp4")").at(4ms, R"(VLFILE ["/d/x.mp4"])");
  EXPECT_FALSE(lines.tally().final_file.has_value());
  EXPECT_THAT(lines.events, IsEmpty());
}

TEST(ProgressLinesTest, TheErrorTailKeepsTheNewest200UnmarkedErrorLines) {
  Lines lines;
  for (int i = 1; i <= 250; ++i)
    lines.err(0ms, fmt::format("line {}", i));
  lines.at(0ms, "output lines are not kept")
      .err(0ms, R"(VLDL {"eta":"soon"})")
      .err(0ms, "VLDL{}")
      .err(0ms, R"(vldl {"eta":1})");
  const std::deque<std::string>& tail = lines.tally().error_tail;
  ASSERT_EQ(tail.size(), 200u);
  EXPECT_EQ(tail.front(), "line 53");
  EXPECT_EQ(tail[197], "line 250");
  EXPECT_EQ(tail[198], "VLDL{}");
  EXPECT_EQ(tail[199], R"(vldl {"eta":1})");
  EXPECT_EQ(lines.tally().error_text().find("line 53\nline 54\n"), 0u);
}

TEST(ProgressLinesTest, AMebibyteLineIsReadWhole) {
  const std::string name(1 << 20, 'n');
  Lines lines;
  lines.at(0ms, dl(R"("downloaded_bytes":7,"filename":")" + name + "\""));
  EXPECT_THAT(lines.events, ElementsAre("part 1/1 7/- speed - eta -"));
  ASSERT_EQ(lines.job.temp_files.size(), 1u);
  EXPECT_EQ(lines.job.temp_files[0].native().size(), name.size());

  // Nesting a mebibyte deep is refused, not recursed into.
  lines.at(1ms, "VLDL " + std::string(1 << 20, '[')).err(2ms, std::string(1 << 20, 'x'));
  EXPECT_EQ(lines.events.size(), 1u);
  EXPECT_EQ(lines.tally().error_tail.size(), 1u);
}

TEST(ProgressLinesTest, FloatsBecomeCountsCutTowardZero) {
  const std::vector<std::pair<double, std::uint64_t>> cases{{0, 0},
                                                            {-5, 0},
                                                            {2.99, 2},
                                                            {std::nan(""), 0},
                                                            {1e19, 10'000'000'000'000'000'000u},
                                                            {1.8446744073709552e19, most},
                                                            {1e300, most},
                                                            {-1e300, 0}};
  for (const auto& [value, count] : cases) {
    EXPECT_EQ(count_from_float(value), count) << value;
  }
}

}  // namespace
}  // namespace velmora
