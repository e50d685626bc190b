#include "media/subtitle_choices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;

std::vector<RawSub> named(std::initializer_list<std::optional<std::string>> names) {
  std::vector<RawSub> tracks;
  for (const auto& name : names)
    tracks.push_back(RawSub{name});
  return tracks;
}

SubtitleOption manual(std::string code, std::string name) {
  return {code, name, false};
}
SubtitleOption automatic(std::string code, std::string name) {
  return {code, name, true};
}

TEST(SubtitleChoicesTest, NamesComeFromTheFirstNamedTrackElseTheKey) {
  RawInfo info;
  info.subtitles = {{"en", named({"English"})},
                    {"live_chat", named({"Chat"})},
                    {"pt", named({"", "Português"})},
                    {"xx", named({std::nullopt})},
                    {"fa", named({std::nullopt, "Persian"})}};
  info.automatic_captions = {{"en-orig", named({"English (Original)"})},
                             {"ja-orig", named({"Japanese"})},
                             {"pt-orig", named({"Portuguese"})},
                             {"ko-orig", named({})},
                             {"fr", named({"French"})},
                             {"es-419", named({"Spanish"})}};
  EXPECT_THAT(
      collect_subtitles(info),
      ElementsAre(manual("en", "English"), manual("fa", "Persian"), manual("pt", "pt"),
                  manual("xx", "xx"), automatic("en-orig", "English (automatic)"),
                  automatic("ja-orig", "Japanese (automatic)"),
                  automatic("ko-orig", "ko (automatic)"), automatic("pt-orig", "pt (automatic)")));
}

TEST(SubtitleChoicesTest, ManualNamesSortLowerCasedAutomaticOnesAsTheyStand) {
  RawInfo info;
  info.subtitles = {{"a", named({"english"})},
                    {"b", named({"Deutsch"})},
                    {"c", named({"Zulu"})},
                    {"d", named({"\u00c9tienne"})},
                    {"e", named({"\u00e9t\u00e9"})}};
  info.automatic_captions = {{"a-orig", named({"x"})},
                             {"b-orig", named({"x"})},
                             {"c-orig", named({"x"})},
                             {"z-orig", named({"Deutsch"})}};
  std::vector<std::string> names;
  for (const SubtitleOption& o : collect_subtitles(info))
    names.push_back(o.name);
  EXPECT_THAT(names, ElementsAre("Deutsch", "english", "Zulu", "\u00c9tienne", "\u00e9t\u00e9",
                                 "Deutsch (automatic)", "Deutsch (automatic)", "Zulu (automatic)",
                                 "english (automatic)"));
}

}  // namespace
}  // namespace velmora
