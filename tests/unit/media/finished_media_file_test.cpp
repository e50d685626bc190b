/*
 * Checks what happens to the file yt-dlp reports as finished. Such a path is first checked to be a
 * regular file inside the job's own hidden folder, with links and ".." resolved. Then the file
 * moves up into the download's folder under a free name, its subtitles go along, and the job's
 * folder is removed with whatever is left in it. The tests build real folders and links, because
 * the answers depend on the disk.
 */
#include "media/finished_media_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;

// Creates missing parent folders too, so a test can name a deep path directly.
void write(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Lists folders and hidden names as well, in no fixed order. A job folder left behind would
// therefore show up in the result.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(FinishedMediaFile, OnlyAFileWrittenInsideTheJobsFolderIsTaken) {
  test::TempFolder temp;
  const fs::path folder = temp / "Videos" / ".velmora-00000000000000aa";
  write(folder / "Clip.mp4", "video");
  write(temp / "outside" / "hostname", "host");
  fs::create_directories(folder / "a-folder.mp4");
  fs::create_symlink(temp / "outside" / "hostname", folder / "link.mp4");
  fs::create_symlink(temp / "outside", folder / "escape");

  // The path as written doesn't decide: "sub/../Clip.mp4" is taken because it leads back inside,
  // while link.mp4 lies inside by name but leads out.
  struct Case {
    fs::path file;
    bool taken;
  };
  const Case cases[] = {
      {folder / "Clip.mp4", true},
      {folder / "sub" / ".." / "Clip.mp4", true},
      {temp / "outside" / "hostname", false},   // outside
      {folder / ".." / "Clip.mp4", false},      // the download's folder, not the job's
      {folder / "link.mp4", false},             // a link leading out
      {folder / "escape" / "hostname", false},  // a folder link leading out
      {folder / "a-folder.mp4", false},         // a folder
      {folder / "missing.mp4", false},          // missing
  };
  // Makes the folder sub, without which "sub/.." couldn't be followed on disk.
  write(folder / "sub" / "x", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto checked = check_finished_file(c.file, folder);
    EXPECT_EQ(checked.has_value(), c.taken);
    if (!checked) {
      EXPECT_EQ(checked.error(), "yt-dlp named a finished file that this download didn't write.");
    }
  }
}

TEST(FinishedMediaFile, MovesOutUnderAFreeNameWithItsSubtitlesAndTheFolderGoes) {
  test::TempFolder temp;
  const fs::path dir = temp / "Videos";
  const fs::path own = dir / ".velmora-00000000000000bb";
  write(dir / "Song Page (1).m4a", "another download's file");
  write(own / "Song Page (1).m4a", "this download's file");
  write(own / "Song Page (1).en.srt", "subtitles");
  write(own / "Song Page (1).f140.m4a.part", "left over");

  const auto moved = move_out_finished_file(own / "Song Page (1).m4a", dir, own);

  ASSERT_TRUE(moved.has_value()) << moved.error();
  // The name is taken by another download, so " (1)" is added to the whole stem, even though that
  // already ends in "(1)". The subtitles take the new stem and keep ".en.srt", so players still
  // match them to the file.
  EXPECT_EQ(*moved, dir / "Song Page (1) (1).m4a");
  EXPECT_THAT(names_in(dir), UnorderedElementsAre("Song Page (1).m4a", "Song Page (1) (1).m4a",
                                                  "Song Page (1) (1).en.srt"));
  std::ifstream kept(dir / "Song Page (1).m4a");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "another download's file");
}

}  // namespace
}  // namespace velmora
