/*
 * Runs choose_option_for_quality over a table of option lists and quality words and compares the
 * id of the option it picks. A number picks by height, mp3 and audio pick among the audio options,
 * and other words act like "best". The later rows cover ties, missing heights and the fallbacks
 * down to no option at all.
 */
#include "commands/quality_option.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

ProbeOption option(std::string id, MediaKind kind, std::optional<std::uint32_t> height = {}) {
  ProbeOption o;
  o.id = std::move(id);
  o.kind = kind;
  o.height = height;
  return o;
}

struct Case {
  std::vector<ProbeOption> options;
  std::string_view quality;
  std::optional<std::string> chosen;  // the option's id
};

TEST(QualityOptionTest, TheWordPicksOneOption) {
  using enum MediaKind;
  // mp3 stands before m4a here, so "audio" giving m4a can't come from taking the first audio
  // option.
  const std::vector<ProbeOption> tiers = {option("v1080", video, 1080), option("v720", video, 720),
                                          option("v480", video, 480), option("mp3", audio),
                                          option("m4a", audio)};
  // With heights 1080, 720 and 480, "100" lies below them all and falls to the shortest, v480,
  // while "720p" is not wholly a number and gets the tallest.
  const Case cases[] = {
      {tiers, "720", "v720"},
      {tiers, "+720", "v720"},
      {tiers, "100", "v480"},
      {tiers, "best", "v1080"},
      {tiers, "720p", "v1080"},
      {tiers, "", "v1080"},
      {tiers, "99999999999", "v1080"},
      {tiers, "mp3", "mp3"},
      {tiers, "audio", "m4a"},
      // Equal heights: the later for the tallest, the first for the shortest; none counts 0.
      {{option("a", video, 720), option("b", video, 720)}, "best", "b"},
      {{option("a", video), option("b", video, 360)}, "240", "a"},
      {{option("a", video, 720), option("b", video, 720)}, "100", "a"},
      // No such option: the next rule down.
      {{option("aac", audio), option("f", file)}, "mp3", "aac"},
      {{option("f", file), option("opus", audio)}, "audio", "opus"},
      {{option("x", audio), option("f", file)}, "720", "f"},
      {{option("x", audio)}, "best", "x"},
      {{option("v", video, 720)}, "mp3", std::nullopt},
      {{}, "best", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto chosen = choose_option_for_quality(c.options, c.quality);
    // The rows share this one check, so the quality word is printed to tell which of them failed.
    EXPECT_EQ(chosen ? std::optional(chosen->id) : std::nullopt, c.chosen) << c.quality;
  }
}

}  // namespace
}  // namespace velmora
