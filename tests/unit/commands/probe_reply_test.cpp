/*
 * Fills one ProbeResult by hand and compares the whole JSON text that write_probe_reply gives for
 * it. Key names, key order, number format and nulls are all held fixed by that single string.
 * Fields that are set but have no key in the expected text, such as selector, part_sizes and file,
 * show what the reply leaves out.
 */
#include "commands/probe_reply.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora {
namespace {

TEST(ProbeReplyTest, AListResultIsWrittenKeyForKeyWithoutTheProgramsOwnParts) {
  ProbeResult result;
  result.probe_id = "p7";
  result.url = "https://video.example/list";
  result.title = "A \"list\"";
  result.site = "Example";
  // JSON has no NaN, so an unknown duration has to come out as null.
  result.duration = std::numeric_limits<double>::quiet_NaN();
  result.thumbnail = "https://img.example/t.jpg";
  result.item = 2;
  // kind is not assigned, so the expected "video" is the option's default.
  ProbeOption video;
  video.id = "137+140";
  video.label = "1080p";
  video.ext = "mp4";
  video.codec = "H.264";
  video.height = 1080;
  video.fps = 30;
  video.size_estimate = 5000;
  video.selector = "137+140";
  video.part_sizes = {4000, 1000};
  result.options = {video};
  // The entry's absent thumbnail keeps its key and is written as null.
  result.entries = {ProbeEntry{2, "https://video.example/2", "Two", 61.5, std::nullopt}};
  result.subtitles = {SubtitleOption{"en", "English", false},
                      SubtitleOption{"de-orig", "German", true}};
  result.file = FileProbe{};

  EXPECT_EQ(write_probe_reply(result),
            R"({"probeId":"p7","url":"https://video.example/list","title":"A \"list\"",)"
            R"("duration":null,"thumbnail":"https://img.example/t.jpg","site":"Example",)"
            R"("options":[{"id":"137+140","kind":"video","label":"1080p","height":1080,"fps":30,)"
            R"("codec":"H.264","ext":"mp4","sizeEstimate":5000}],"item":2,)"
            R"("entries":[{"index":2,"url":"https://video.example/2","title":"Two",)"
            R"("duration":61.5,"thumbnail":null}],)"
            R"("subtitles":[{"code":"en","name":"English","auto":false},)"
            R"({"code":"de-orig","name":"German","auto":true}]})");
}

}  // namespace
}  // namespace velmora
