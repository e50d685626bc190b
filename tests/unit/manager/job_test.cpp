#include "manager/job.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr std::string_view file_text =
    R"({"type":"file","dir":"/home/u/Downloads","file_name":"a b.zip","engine":{)"
    R"("url":"https://example.com/a%20b.zip","headers":[["Referer","https://example.com/"]],)"
    R"("part_path":"/home/u/Downloads/a b.zip.vlpart","owns_part_file":true,"total":1000,)"
    R"("ranges":true,"validator":{"ETag":"\"abc\""},)"
    R"("segments":[{"start":0,"end":18446744073709551615,"done":7}],"connections":8}})";

constexpr std::string_view media_text =
    R"({"type":"media","url":"https://v.example/watch?v=1","item":3,"kind":"video",)"
    R"("label":"1080p","ext":"mp4","selector":"137+140/137+bestaudio/137",)"
    R"("part_sizes":[1000,null],"mp3_bitrate":192,"dir":"/home/u/Videos",)"
    R"("temp_files":["/home/u/Videos/x.f137.mp4"],"referer":"https://v.example/",)"
    R"j("name_template":"{title} ({quality})","subtitles":{"langs":["en","de-orig"],"embed":true},)j"
    R"("section":{"start":30.0,"end":95.5,"exact":false},"number":12,)"
    R"("work_dir":"/home/u/Videos/.velmora-0123456789abcdef"})";

constexpr std::string_view media_required_only =
    R"({"type":"media","url":"u","kind":"audio","label":"MP3","ext":"mp3","selector":"s",)"
    R"("part_sizes":[],"mp3_bitrate":320,"dir":"/d"})";

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  const auto at = out.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) out.replace(at, from.size(), to);
  return out;
}

TEST(Job, StoredFormsReadAndWriteBackByteForByte) {
  for (std::string_view text : {file_text, media_text}) {
    auto job = read_job(text);
    ASSERT_TRUE(job.has_value()) << job.error().text();
    EXPECT_EQ(write_job(*job).value(), text);
  }
  // A file job's link is kept as written, in no normal form and even when it is no address.
  for (std::string_view link : {"HTTPS://Example.com:443/a b", "https://exa mple.com/"}) {
    const std::string text = replaced(file_text, "https://example.com/a%20b.zip", link);
    EXPECT_EQ(write_job(read_job(text).value()).value(), text) << link;
  }
  const Job file = read_job(file_text).value();
  const FetchJob& fetch = std::get<FileJob>(file).engine;
  EXPECT_EQ(fetch.segments.at(0).end, Segment::open_end);
  EXPECT_EQ(fetch.validator, std::optional<Validator>(ETag{"\"abc\""}));
  const Job media = read_job(media_text).value();
  EXPECT_EQ(std::get<MediaJob>(media).section, (Section{30.0, 95.5, false}));
}

TEST(Job, AbsentOptionalsReadAsNoneAndAreWrittenAsNull) {
  const auto job = read_job(media_required_only).value();
  const auto& media = std::get<MediaJob>(job);
  EXPECT_TRUE(media.temp_files.empty());
  EXPECT_FALSE(media.item || media.referer || media.name_template || media.subtitles ||
               media.section || media.number || media.work_dir);
  EXPECT_EQ(write_job(job).value(),
            R"({"type":"media","url":"u","item":null,"kind":"audio","label":"MP3","ext":"mp3",)"
            R"("selector":"s","part_sizes":[],"mp3_bitrate":320,"dir":"/d","temp_files":[],)"
            R"("referer":null,"name_template":null,"subtitles":null,"section":null,"number":null,)"
            R"("work_dir":null})");

  const std::string no_total = replaced(replaced(file_text, R"("total":1000,)", ""),
                                        R"("validator":{"ETag":"\"abc\""},)", "");
  const Job without = read_job(no_total).value();
  const FetchJob& fetch = std::get<FileJob>(without).engine;
  EXPECT_FALSE(fetch.total || fetch.validator);
  EXPECT_NE(write_job(without).value().find(R"("total":null,"ranges":true,"validator":null,)"),
            std::string::npos);
}

TEST(Job, RowsOfOlderVersionsOwnTheirPartFileExactlyWhenTheyHoldAPlan) {
  // Those versions made the part file in the run that made the plan.
  const std::string old = replaced(file_text, R"("owns_part_file":true,)", "");
  EXPECT_TRUE(std::get<FileJob>(read_job(old).value()).engine.owns_part_file);
  const std::string never_ran = replaced(
      old, R"("segments":[{"start":0,"end":18446744073709551615,"done":7}])", R"("segments":[])");
  EXPECT_FALSE(std::get<FileJob>(read_job(never_ran).value()).engine.owns_part_file);
  const std::string not_yet =
      replaced(file_text, R"("owns_part_file":true,)", R"("owns_part_file":false,)");
  EXPECT_FALSE(std::get<FileJob>(read_job(not_yet).value()).engine.owns_part_file);
}

TEST(Job, KeysInAnyOrderAndUnknownKeysAtEveryLevel) {
  std::string moved = replaced(file_text, R"("type":"file",)", R"("x":[{"y":1}],)");
  moved.insert(moved.size() - 1, R"(,"type":"file")");
  moved = replaced(moved, R"("connections":8)", R"("connections":8,"extra":null)");
  moved = replaced(moved, R"("done":7)", R"("done":7,"note":"n")");
  EXPECT_EQ(read_job(moved).value(), read_job(file_text).value());

  std::string media = replaced(media_text, R"("embed":true)", R"("embed":true,"more":1)");
  media = replaced(media, R"("exact":false)", R"("exact":false,"why":{})");
  EXPECT_EQ(read_job(media).value(), read_job(media_text).value());
}

TEST(Job, SectionTimesAcceptIntegers) {
  const auto job = read_job(replaced(media_text, "30.0", "30")).value();
  EXPECT_EQ(std::get<MediaJob>(job).section->start, 30.0);
}

TEST(Job, RefusesBrokenRecords) {
  struct Case {
    std::string_view base, from, to;
  };
  const Case cases[] = {
      {file_text, R"("type":"file")", R"("type":"file","type":"file")"},
      {file_text, R"("type":"file",)", ""},
      {file_text, R"("type":"file")", R"("type":"File")"},
      {file_text, R"("type":"file")", R"("type":1)"},
      {file_text, R"("ranges":true,)", ""},
      {file_text, R"("file_name":"a b.zip",)", ""},
      {file_text, R"("connections":8)", R"("connections":-1)"},
      {file_text, R"("connections":8)", R"("connections":8.0)"},
      {file_text, R"("connections":8)", R"("connections":1e1)"},
      {file_text, R"("total":1000)", R"("total":18446744073709551616)"},
      {file_text, R"("headers":[["Referer","https://example.com/"]])",
       R"("headers":[["Referer"]])"},
      {file_text, R"("headers":[["Referer","https://example.com/"]])", R"("headers":[[1,"x"]])"},
      {file_text, R"({"ETag":"\"abc\""})", R"({"ETag":"a","LastModified":"b"})"},
      {file_text, R"({"ETag":"\"abc\""})", R"({"Etag":"a"})"},
      {file_text, R"({"ETag":"\"abc\""})", R"({})"},
      {file_text, R"("done":7)", ""},
      {file_text, R"("segments":[)", R"("segments":null,"x":[)"},
      {media_text, R"("mp3_bitrate":192,)", ""},
      {media_text, R"("item":3)", R"("item":4294967296)"},
      {media_text, R"("kind":"video")", R"("kind":"Video")"},
      {media_text, R"("temp_files":["/home/u/Videos/x.f137.mp4"])", R"("temp_files":null)"},
      {media_text, R"("embed":true)", ""},
      {media_text, R"("exact":false)", R"("exact":null)"},
      {media_text, R"("part_sizes":[1000,null])", R"("part_sizes":[1.5])"},
      {media_text, R"(ef"})", R"(ef"} {})"},
      {media_text, R"("url":"https://v.example/watch?v=1")", R"("url":"a","url":"b")"},
  };
  for (const Case& c : cases) {
    const std::string text = replaced(c.base, c.from, c.to);
    EXPECT_FALSE(read_job(text).has_value()) << text;
  }
  for (std::string_view text : {"[\"file\"]", "null", "\"file\"", ""}) {
    EXPECT_FALSE(read_job(text).has_value()) << text;
  }
}

// The store reads its rows straight from their texts: that read must accept exactly what the
// tree read accepts, with the same job.
TEST(Job, TheStreamedReadAgreesWithTheTreeRead) {
  std::string tag_last = replaced(file_text, R"("type":"file",)", R"("x":[{"y":1}],)");
  tag_last.insert(tag_last.size() - 1, R"(,"type":"file")");
  const std::string texts[] = {
      std::string(file_text),
      std::string(media_text),
      std::string(media_required_only),
      tag_last,
      replaced(tag_last, R"("type":"file")", R"("type":"media")"),
      replaced(tag_last, R"("x":[{"y":1}])", R"("x":[{"y":1,"y":2}])"),
      replaced(file_text, R"("type":"file")", R"("type":"file","type":"file")"),
      replaced(file_text, R"("type":"file",)", ""),
      replaced(file_text, R"("type":"file")", R"("type":1)"),
      replaced(file_text, R"({"ETag":"\"abc\""})", R"({"ETag":"a","LastModified":"b"})"),
      replaced(file_text, R"({"ETag":"\"abc\""})", "null"),
      replaced(file_text, R"("headers":[["Referer","https://example.com/"]])",
               R"("headers":[["Referer"]])"),
      replaced(file_text, R"("owns_part_file":true,)", ""),
      replaced(media_text, R"("part_sizes":[1000,null])", R"("part_sizes":[1.5])"),
      replaced(media_text, R"("embed":true)", R"("embed":true,"embed":true)"),
      replaced(media_text, R"(ef"})", R"(ef"} {})"),
      R"(["file"])",
      "null",
      "",
  };
  for (const std::string& text : texts) {
    auto tree = read_job(text);
    auto stream =
        json::read_streamed<Job>(text, [](json::Cursor& c, Job& out) { return read(c, out); });
    ASSERT_EQ(stream.has_value(), tree.has_value()) << text;
    if (tree) {
      EXPECT_EQ(*stream, *tree) << text;
    }
  }
}

TEST(Job, WritingFailsForAPathThatIsNotUnicode) {
  auto job = read_job(media_text).value();
  std::get<MediaJob>(job).temp_files.emplace_back("/tmp/\xff.part");
  EXPECT_FALSE(write_job(job).has_value());

  auto file = read_job(file_text).value();
  std::get<FileJob>(file).engine.part_path = "/tmp/\xc3.vlpart";
  EXPECT_FALSE(write_job(file).has_value());
}

}  // namespace
}  // namespace velmora
