#include "media/ytdl_leftovers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

void touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "data";
}

TEST(YtdlLeftoversTest, EachFileIsTriedAfterItsPartialDataAndBookkeeping) {
  EXPECT_THAT(leftover_candidates({"/d/a.f137.mp4", "/d/a.f251.webm"}),
              ElementsAre("/d/a.f137.mp4.part", "/d/a.f137.mp4.ytdl", "/d/a.f137.mp4",
                          "/d/a.f251.webm.part", "/d/a.f251.webm.ytdl", "/d/a.f251.webm"));
  EXPECT_THAT(leftover_candidates({}), IsEmpty());
}

TEST(YtdlLeftoversTest, OnlyRegularFilesInsideTheJobsFolderAreDeleted) {
  test::TempFolder temp;
  const fs::path folder = temp / "Videos" / "Talks";
  const fs::path outside = temp / "outside";
  touch(outside / "x");
  touch(outside / "y");
  touch(outside / "kept.part");
  touch(folder / "clip.f137.mp4");
  touch(folder / "clip.f137.mp4.part");
  touch(folder / "clip.f137.mp4.ytdl");
  touch(folder / "sub" / "deep.mp4");
  fs::create_directories(folder / "a-folder.mp4");
  fs::create_symlink(outside / "y", folder / "link.mp4");
  fs::create_symlink(outside, folder / "escape");
  fs::create_symlink(folder, temp / "linked-folder");

  struct Case {
    fs::path named;
    std::vector<fs::path> gone;
    std::vector<fs::path> kept;
  };
  const std::vector<Case> cases{
      {folder / "clip.f137.mp4",
       {folder / "clip.f137.mp4", folder / "clip.f137.mp4.part", folder / "clip.f137.mp4.ytdl"},
       {}},
      {folder / "sub" / "deep.mp4", {folder / "sub" / "deep.mp4"}, {}},
      {temp / "linked-folder" / "sub" / ".." / "sub" / "deep.mp4",
       {folder / "sub" / "deep.mp4"},
       {}},
      {folder / ".." / ".." / "outside" / "x", {}, {outside / "x"}},
      {outside / "kept", {}, {outside / "kept.part"}},
      {folder / "escape" / "x", {}, {outside / "x"}},
      {folder / "link.mp4", {}, {folder / "link.mp4", outside / "y"}},
      {folder / "a-folder.mp4", {}, {folder / "a-folder.mp4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    touch(folder / "sub" / "deep.mp4");
    MediaJob job;
    job.dir = folder;
    job.temp_files = {c.named};
    remove_ytdl_leftovers(job, {3, 1ms});
    for (const fs::path& file : c.gone)
      EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    for (const fs::path& file : c.kept)
      EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
  }

  // A printed "../../x" means what it says from yt-dlp's folder, which is the program's own.
  const fs::path program_folder = fs::current_path();
  fs::current_path(folder);
  MediaJob relative;
  relative.dir = folder;
  relative.temp_files = {"../../outside/x", "clip.f137.mp4"};
  touch(folder / "clip.f137.mp4");
  remove_ytdl_leftovers(relative, {3, 1ms});
  fs::current_path(program_folder);
  EXPECT_TRUE(fs::exists(outside / "x"));
  EXPECT_FALSE(fs::exists(folder / "clip.f137.mp4"));

  // A job without a folder deletes nothing.
  MediaJob no_folder;
  no_folder.temp_files = {outside / "x"};
  remove_ytdl_leftovers(no_folder, {3, 1ms});
  EXPECT_TRUE(fs::exists(outside / "x"));
}

TEST(YtdlLeftoversTest, FilesThatCannotGoAreTriedAgainInOrderThenLeft) {
  std::vector<std::string> tried;
  const auto remaining = delete_in_passes(
      {"locked-1", "missing", "free", "locked-2"}, {15, 1ms},
      [](const fs::path& file) { return file != "missing"; },
      [&](const fs::path& file) {
        tried.push_back(file.string());
        return file == "free";
      });

  EXPECT_THAT(remaining, ElementsAre("locked-1", "locked-2"));
  ASSERT_EQ(tried.size(), 1u + 15u * 2u);
  EXPECT_THAT(std::vector(tried.begin(), tried.begin() + 5),
              ElementsAre("locked-1", "free", "locked-2", "locked-1", "locked-2"));
}

}  // namespace
}  // namespace velmora
