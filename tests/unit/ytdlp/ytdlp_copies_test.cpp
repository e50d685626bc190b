/*
 * Checks which yt-dlp copies in an updates folder count as installed, which of them pruning
 * removes, and which one is put to use. A copy is a folder named after its version, holding the
 * program and a marker that must match it. The tests build such folders on disk, some deliberately
 * incomplete, and the last one also checks the process-wide override that selecting a copy sets.
 */
#include "ytdlp/ytdlp_copies.h"

#include <gtest/gtest.h>

#include "media/sidecar_paths.h"
#include "support/fake_ytdlp.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using test::write_whole_file;

using Names = std::vector<std::string>;

// A copy as an install leaves it: the program, then its marker.
void make_copy(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder / name);
  write_whole_file(folder / name / "yt-dlp.exe", "#!/bin/sh\necho " + name + "\n");
  // The marker has to be written after the program, because a program changed later no longer
  // matches it.
  ASSERT_EQ(write_verified_marker(folder / name), std::nullopt);
}

TEST(YtdlpCopiesTest, OnlyCompleteCopiesWhoseProgramStillMatchesItsMarkerCount) {
  test::TempFolder folder;
  make_copy(folder.path(), "2025.10.22");
  make_copy(folder.path(), "2025.10.22.tmp");  // an install whose last step did not run
  fs::create_directories(folder / "2025.9.30");
  write_whole_file(folder / "2025.9.30" / "yt-dlp.exe", "no marker yet");
  // Here the program's name belongs to a folder, so the copy doesn't count in spite of its marker
  // file.
  fs::create_directories(folder / "2025.8.1" / "yt-dlp.exe");
  write_whole_file(folder / "2025.8.1" / "verified", "2025.8.1");
  make_copy(folder.path(), "2025.7.1");
  write_whole_file(folder / "2025.7.1" / "yt-dlp.exe", "changed after its test run");
  make_copy(folder.path(), "2025.6.1");
  fs::remove(folder / "2025.6.1" / "verified");
  // The reverse case: the program is intact but the marker is a folder.
  fs::create_directory(folder / "2025.6.1" / "verified");
  write_whole_file(folder / "program", "#!/bin/sh\n");
  fs::create_directories(folder / "2025.5.1");
  // A program reached through a symlink does count, as the expected list shows.
  fs::create_symlink(folder / "program", folder / "2025.5.1" / "yt-dlp.exe");
  ASSERT_EQ(write_verified_marker(folder / "2025.5.1"), std::nullopt);
  // The byte FF is never valid in UTF-8, and a copy with such a name is passed over even though it
  // is complete.
  make_copy(folder.path(), "2025.4.\xff");
  write_whole_file(folder / "update.json", "{}");

  // The order is newest first, comparing the parts as numbers: 10 comes before 5, which a plain
  // text comparison would reverse. A name with a further part, such as ".tmp", ranks above the
  // same name without it.
  EXPECT_EQ(find_verified_copies(folder.path()),
            (Names{"2025.10.22.tmp", "2025.10.22", "2025.5.1"}));
  EXPECT_EQ(read_verified_copy_version(folder / "2025.10.22"), "2025.10.22");
  EXPECT_EQ(read_verified_copy_version(folder / "2025.7.1"), std::nullopt);
  EXPECT_EQ(find_verified_copies(folder / "missing"), Names{});
}

TEST(YtdlpCopiesTest, PruningKeepsTheTwoNewestCopiesAndLeavesOtherFoldersAlone) {
  test::TempFolder folder;
  for (const char* name : {"2025.3.1", "2025.1.1", "2025.2.1"})
    make_copy(folder.path(), name);
  // Older than all the others but without a marker, so it neither takes one of the two places nor
  // gets deleted.
  fs::create_directories(folder / "2024.1.1");
  write_whole_file(folder / "2024.1.1" / "yt-dlp.exe", "half an install");

  prune_verified_copies(folder.path());
  EXPECT_EQ(find_verified_copies(folder.path()), (Names{"2025.3.1", "2025.2.1"}));
  EXPECT_FALSE(fs::exists(folder / "2025.1.1"));
  EXPECT_TRUE(fs::exists(folder / "2024.1.1" / "yt-dlp.exe"));
}

TEST(YtdlpCopiesTest, ChoosesTheNewestCopyNewerThanTheShippedOneAndNeverTheRolledBackOne) {
  using Base = std::optional<std::string>;
  const Names copies{"2025.10.22", "2025.9.30"};
  // No choice means that the shipped program stays in use. A copy must be strictly newer than
  // `base`, and a leading "v" makes no difference. With 2025.10.22 rolled back, base 2025.1.1
  // leaves 2025.9.30, but base 2025.9.30 leaves nothing.
  const struct {
    Names copies;
    Base base;
    Base rolled_back;
    Base chosen;
  } cases[] = {
      {copies, std::nullopt, std::nullopt, "2025.10.22"},
      {copies, "2025.1.1", std::nullopt, "2025.10.22"},
      {copies, "2025.10.22", std::nullopt, std::nullopt},
      {copies, "v2025.10.22", std::nullopt, std::nullopt},
      {copies, "2025.11.1", std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {copies, "2025.1.1", "2025.10.22", "2025.9.30"},
      {copies, "2025.9.30", "2025.10.22", std::nullopt},
      {{"2025.10.22"}, std::nullopt, "2025.10.22", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_ytdlp_copy(c.copies, c.base, c.rolled_back), c.chosen)
        << c.base.value_or("unknown") << " / " << c.rolled_back.value_or("none");
  }

  test::TempFolder folder;
  make_copy(folder.path(), "2025.10.22");
  // Starts from a foreign override to show that selecting replaces it. The second selection finds
  // nothing newer than its base and clears the override, which also leaves none behind for later
  // tests.
  set_ytdlp_override(folder / "elsewhere");
  select_ytdlp_copy(folder.path(), "2025.1.1", std::nullopt);
  EXPECT_EQ(get_ytdlp_override(), folder / "2025.10.22" / "yt-dlp.exe");
  select_ytdlp_copy(folder.path(), "2025.10.22", std::nullopt);
  EXPECT_EQ(get_ytdlp_override(), std::nullopt);
}

}  // namespace
}  // namespace velmora
