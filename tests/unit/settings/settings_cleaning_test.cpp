/*
 * Feeds clean_settings with out-of-range, blank, repeated or unknown values and compares what
 * comes back. The tests fill a Settings by hand, clean it and look at one group of members:
 * counts, download folder, catch lists, categories, queues or texts. Bad values are clamped,
 * dropped or replaced by a default instead of being reported as errors. The last test requires
 * that a default record passes through unchanged.
 */
#include "settings/settings_cleaning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;

// The `auto` parameter lets one helper serve both categories and queues. It keeps their order, so
// ElementsAre on the result checks the order as well.
std::vector<std::string> ids_of(const auto& items) {
  std::vector<std::string> ids;
  for (const auto& item : items)
    ids.push_back(item.id);
  return ids;
}

TEST(CleanSettings, CountsAreClampedIntoRange) {
  struct Case {
    std::uint64_t connections, max_concurrent, want_connections, want_max;
  };
  // connections is held to 1 through 16 and max_concurrent to 1 through 10. The first case goes
  // from 0 and 50 to 1 and 10, the third from 17 and 0 to 16 and 1; the others are already in
  // range.
  for (Case c : {Case{0, 50, 1, 10}, Case{16, 10, 16, 10}, Case{17, 0, 16, 1}, Case{8, 3, 8, 3}}) {
    Settings settings;
    settings.connections = c.connections;
    settings.max_concurrent = c.max_concurrent;
    const Settings cleaned = clean_settings(settings);
    EXPECT_EQ(cleaned.connections, c.want_connections);
    EXPECT_EQ(cleaned.max_concurrent, c.want_max);
  }
}

TEST(CleanSettings, ADownloadFolderMustBeAnExistingFolder) {
  test::TempFolder folder;
  std::ofstream(folder / "file.txt") << "x";
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {folder.path().string(), true},
      {(folder / "file.txt").string(), false},
      {(folder / "deleted").string(), false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& [dir, kept] : cases) {
    Settings settings;
    settings.download_dir = dir;
    // A refused folder becomes nullopt; even the empty text is not passed on.
    EXPECT_EQ(clean_settings(settings).download_dir, kept ? dir : std::nullopt)
        << dir.value_or("(none)");
  }
}

TEST(CleanSettings, CatchListsAreNormalisedAndNoEmptySiteSurvives) {
  Settings settings;
  settings.catch_rules.extensions = {" *.ZIP", ".zip", "*", "Mp4"};
  settings.catch_rules.skip_sites = {
      "https://Example.com/", "example.com", "/", "*.b.org//", "http://", "c.net"};
  settings.catch_rules.min_size = 42;
  const Settings cleaned = clean_settings(settings);
  EXPECT_THAT(cleaned.catch_rules.extensions, ElementsAre("zip", "mp4"));
  EXPECT_THAT(cleaned.catch_rules.skip_sites, ElementsAre("example.com", "b.org", "c.net"));
  EXPECT_EQ(cleaned.catch_rules.min_size, 42u);
}

TEST(CleanSettings, CategoriesLoseBlanksAndRepeatsAndEndWithOther) {
  Settings settings;
  // The first entry with an id wins, so "Second" is lost, and a blank name drops the whole
  // category. A blank folder turns into none, while a real one is only trimmed.
  settings.categories = {
      Category{"video", " Videos ", {" *.MKV ", "mkv", "...", "Mp4"}, "  "},
      Category{"video", "Second", {}, std::nullopt},
      Category{"blank", " \t", {}, std::nullopt},
      Category{"docs", "Docs", {"ΣΟΦΙΑ"}, " /srv/docs "},
  };
  Settings cleaned = clean_settings(settings);
  EXPECT_THAT(ids_of(cleaned.categories), ElementsAre("video", "docs", "other"));
  EXPECT_EQ(cleaned.categories[0].name, "Videos");
  EXPECT_THAT(cleaned.categories[0].extensions, ElementsAre("mkv", "mp4"));
  EXPECT_EQ(cleaned.categories[0].folder, std::nullopt);
  EXPECT_THAT(cleaned.categories[1].extensions, ElementsAre("σοφια"));
  EXPECT_EQ(cleaned.categories[1].folder, "/srv/docs");
  // The input has no `other`, so the built-in one is added at the end.
  EXPECT_EQ(cleaned.categories[2], make_default_categories().back());

  // A list that had `other` first has it last.
  settings.categories = make_default_categories();
  // Rotating by one through reverse iterators moves the last element to the front and leaves the
  // rest in order.
  std::rotate(settings.categories.rbegin(), settings.categories.rbegin() + 1,
              settings.categories.rend());
  ASSERT_EQ(settings.categories.front().id, "other");
  EXPECT_EQ(clean_settings(settings).categories, make_default_categories());
}

TEST(CleanSettings, QueuesGetMainFirstAndCleanSchedules) {
  Settings settings;
  // A start of 1440 is one past the last minute of a day, 1439, and becomes nullopt, while the
  // stop of 90 stays. The days {6, 1, 9, 1} come out sorted, without the repeat and without 9.
  settings.queues = {
      Queue{"night", " Night ", Schedule{1440, 90, {6, 1, 9, 1}}, WhenDoneAction::sleep},
      Queue{"night", "Again", {}, WhenDoneAction::nothing},
      Queue{"blank", "", {}, WhenDoneAction::nothing},
  };
  const Settings cleaned = clean_settings(settings);
  // `main` was not in the input and is put in front; the repeated id and the queue with an empty
  // name are gone.
  EXPECT_THAT(ids_of(cleaned.queues), ElementsAre("main", "night"));
  EXPECT_EQ(cleaned.queues[0], make_default_queues().front());
  EXPECT_EQ(cleaned.queues[1],
            (Queue{"night", "Night", Schedule{std::nullopt, 90, {1, 6}}, WhenDoneAction::sleep}));
}

TEST(CleanSettings, TextsAreTrimmedAndChoicesOutsideTheirNamesBecomeSystem) {
  Settings settings;
  settings.proxy = Proxy{ProxyMode::http, " proxy.local ", 3128, " bob "};
  settings.user_agent = "  Agent/1 ";
  settings.name_template = " \t ";
  // Choices are matched to the letter: "Dark" falls back to "system", while "dark" is kept further
  // down.
  settings.theme = "Dark";
  settings.language = "fr";
  // Trimming has to come before the cut to 32 characters; cutting first would spend two of them on
  // blanks and leave 30 letters.
  settings.skip_version = "  " + std::string(40, 'v') + " ";
  const Settings cleaned = clean_settings(settings);
  EXPECT_EQ(cleaned.proxy, (Proxy{ProxyMode::http, "proxy.local", 3128, "bob"}));
  EXPECT_EQ(cleaned.user_agent, "Agent/1");
  EXPECT_EQ(cleaned.name_template, "{title} ({quality})");
  EXPECT_EQ(cleaned.theme, "system");
  EXPECT_EQ(cleaned.language, "system");
  EXPECT_EQ(cleaned.skip_version, std::string(32, 'v'));

  settings.theme = "dark";
  settings.language = "ar";
  settings.name_template = " {title} ";
  settings.skip_version = "1.2.0";
  const Settings kept = clean_settings(settings);
  EXPECT_EQ(kept.theme, "dark");
  EXPECT_EQ(kept.language, "ar");
  EXPECT_EQ(kept.name_template, "{title}");
  EXPECT_EQ(kept.skip_version, "1.2.0");
}

TEST(CleanSettings, TheDefaultsAreAlreadyClean) {
  // A default that broke a cleaning rule would make a fresh record change on its first cleaning.
  EXPECT_EQ(clean_settings(make_default_settings()), make_default_settings());
}

}  // namespace
}  // namespace velmora
