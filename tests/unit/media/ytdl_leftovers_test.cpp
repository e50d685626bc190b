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

// The stream is a temporary, so the file is written and closed when the statement ends and exists
// for whatever runs next.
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
  // Fragments are found by the name they start with. These two belong to clip.f137.mp4, while the
  // f251 fragment below belongs to another file and must survive its removal.
  touch(folder / "clip.f137.mp4.part-Frag1");
  touch(folder / "clip.f137.mp4.part-Frag12.part");
  touch(folder / "clip.f251.webm.part-Frag1");
  touch(folder / "sub" / "deep.mp4");
  fs::create_directories(folder / "a-folder.mp4");
  // Three links test the border: a link to a file outside, a folder link leading out, and a second
  // way into the job's own folder.
  fs::create_symlink(outside / "y", folder / "link.mp4");
  fs::create_symlink(outside, folder / "escape");
  fs::create_symlink(folder, temp / "linked-folder");

  struct Case {
    fs::path named;
    std::vector<fs::path> gone;
    std::vector<fs::path> kept;
  };
  // The linked-folder path leads back to folder/sub/deep.mp4 and is deleted, though its text
  // doesn't start with the job's folder. For outside/kept only kept.part exists, so the derived
  // names are held to the border too. A link and a folder are no regular files and stay, even
  // inside.
  const std::vector<Case> cases{
      {folder / "clip.f137.mp4",
       {folder / "clip.f137.mp4", folder / "clip.f137.mp4.part", folder / "clip.f137.mp4.ytdl",
        folder / "clip.f137.mp4.part-Frag1", folder / "clip.f137.mp4.part-Frag12.part"},
       {folder / "clip.f251.webm.part-Frag1"}},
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
    // Two cases delete this file, so it is made anew before each.
    touch(folder / "sub" / "deep.mp4");
    MediaJob job;
    job.dir = folder;
    job.temp_files = {c.named};
    remove_ytdl_leftovers(job, {3, 1ms});
    // symlink_status looks at the link itself; a plain exists() would follow link.mp4 and answer
    // for its target.
    for (const fs::path& file : c.gone)
      EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << file;
    for (const fs::path& file : c.kept)
      EXPECT_TRUE(fs::exists(fs::symlink_status(file))) << file;
  }

  // A printed "../../x" means what it says from yt-dlp's folder, which is the program's own.
  const fs::path program_folder = fs::current_path();
  // The working folder belongs to the whole process, so it is put back right after the call. From
  // Videos/Talks, "../../outside/x" leads to the outside folder and is refused, yet the next name
  // in the same list is still deleted.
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

TEST(YtdlLeftoversTest, AJobsOwnFolderLosesEverythingInItAndThenItself) {
  test::TempFolder temp;
  const fs::path folder = temp / "Videos";
  const fs::path own = folder / ".velmora-00000000000000aa";
  // yt-dlp's merge file, and a part whose name no progress line gave before the cancel.
  touch(own / "Clip.temp.mp4");
  touch(own / "Clip.f251.webm.part");
  touch(own / "Clip.f137.mp4.part-Frag3");
  touch(folder / "Clip.mp4");  // another download's finished file
  MediaJob job;
  job.dir = folder;
  job.work_dir = own;
  // Only this one name is known to the job; the other two files must go because they lie in its
  // work folder.
  job.temp_files = {own / "Clip.f137.mp4"};
  remove_ytdl_leftovers(job, {3, 1ms});
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(folder / "Clip.mp4"));

  // A folder of its own that is not inside the download's folder is left alone.
  touch(temp / "elsewhere" / "kept.part");
  job.work_dir = temp / "elsewhere";
  // With no names left, the work folder is the only thing that could lead to a deletion.
  job.temp_files.clear();
  remove_ytdl_leftovers(job, {3, 1ms});
  EXPECT_TRUE(fs::exists(temp / "elsewhere" / "kept.part"));
}

TEST(YtdlLeftoversTest, FilesThatCannotGoAreTriedAgainInOrderThenLeft) {
  std::vector<std::string> tried;
  const auto started = std::chrono::steady_clock::now();
  const auto remaining = delete_in_passes(
      {"locked-1", "missing", "free", "locked-2"}, {15, 4ms},
      [](const fs::path& file) { return file != "missing"; },
      [&](const fs::path& file) {
        // Every attempt is noted, failed ones too, and only "free" reports success, so the two
        // locked files are still there in every pass.
        tried.push_back(file.string());
        return file == "free";
      });

  EXPECT_THAT(remaining, ElementsAre("locked-1", "locked-2"));
  // "free" is tried once and the two locked files in each of the 15 passes, which makes 31.
  // "missing" is neither tried nor returned.
  ASSERT_EQ(tried.size(), 1u + 15u * 2u);
  EXPECT_THAT(std::vector(tried.begin(), tried.begin() + 5),
              ElementsAre("locked-1", "free", "locked-2", "locked-1", "locked-2"));
  // The last pass is waited after too.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 15 * 4ms);
}

}  // namespace
}  // namespace velmora
