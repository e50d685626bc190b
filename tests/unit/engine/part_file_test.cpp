#include "engine/part_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "unit/engine/file_contents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view foreign_bytes = "someone else's file";

class PartFileTest : public ::testing::Test {
 protected:
  // A job that has not made its part file yet.
  FetchJob job(std::optional<std::uint64_t> total) const {
    FetchJob job;
    job.part_path = dir_ / "sub" / "deeper" / "film.mp4.vlpart";
    job.total = total;
    return job;
  }

  // Hands out "film (1).mp4.vlpart", "film (2).mp4.vlpart", ... and counts the calls.
  NextPartPath numbered() {
    return [this]() -> std::optional<fs::path> {
      return dir_ / "sub" / "deeper" / ("film (" + std::to_string(++moves_) + ").mp4.vlpart");
    };
  }

  void put_foreign_file(const fs::path& path) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << foreign_bytes;
  }

  test::TempFolder dir_;
  int moves_ = 0;
};

TEST_F(PartFileTest, CreatesFoldersAndGivesTheFileItsSize) {
  FetchJob first = job(10);
  auto file = open_part_file(first, true);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(first.owns_part_file);
  ASSERT_TRUE((*file)->write_at(6, "wxyz"));
  ASSERT_TRUE((*file)->write_at(0, "ab"));
  EXPECT_EQ(test::read_all(first.part_path), std::string("ab\0\0\0\0wxyz", 10));
}

TEST_F(PartFileTest, AResumedRunKeepsTheContentAndAFreshOneEmptiesIt) {
  FetchJob runs = job(4);
  { ASSERT_TRUE((*open_part_file(runs, true))->write_at(0, "data")); }
  // Resumed with a different size: the bytes stay, the length follows the size.
  runs.total = 6;
  ASSERT_TRUE(open_part_file(runs, false));
  EXPECT_EQ(test::read_all(runs.part_path), std::string("data\0\0", 6));
  runs.total = 3;
  ASSERT_TRUE(open_part_file(runs, true));
  EXPECT_EQ(test::read_all(runs.part_path), std::string(3, '\0'));
  // An unknown size leaves the length alone.
  runs.total.reset();
  { ASSERT_TRUE((*open_part_file(runs, false))->write_at(0, "12345")); }
  ASSERT_TRUE(open_part_file(runs, false));
  EXPECT_EQ(own_part_file_length(runs), 5u);
  EXPECT_EQ(runs.part_path, job(4).part_path);
}

TEST_F(PartFileTest, AnOwnFileThatIsGoneIsMadeAgainUnderItsName) {
  FetchJob runs = job(4);
  ASSERT_TRUE(open_part_file(runs, true, numbered()));
  fs::remove(runs.part_path);
  EXPECT_EQ(own_part_file_length(runs), std::nullopt);
  ASSERT_TRUE(open_part_file(runs, true, numbered()));
  EXPECT_EQ(runs.part_path, job(4).part_path);
  EXPECT_EQ(moves_, 0);
}

TEST_F(PartFileTest, ANameTakenByAnythingElseMovesTheJobAndLeavesItAlone) {
  // A file, a link, a folder: whatever stands at the name of a part file the job did not
  // make stays as it is.
  const fs::path elsewhere = dir_ / "elsewhere.txt";
  std::ofstream(elsewhere) << foreign_bytes;
  const fs::path taken = job(4).part_path;
  put_foreign_file(taken);
  const fs::path linked = dir_ / "sub" / "deeper" / "film (1).mp4.vlpart";
  fs::create_symlink(elsewhere, linked);
  fs::create_directory(dir_ / "sub" / "deeper" / "film (2).mp4.vlpart");

  FetchJob first = job(4);
  EXPECT_EQ(own_part_file_length(first), std::nullopt);
  auto file = open_part_file(first, true, numbered());
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(first.part_path, dir_ / "sub" / "deeper" / "film (3).mp4.vlpart");
  EXPECT_TRUE(first.owns_part_file);
  EXPECT_EQ(part_file_length(first.part_path), 4u);
  EXPECT_EQ(test::read_all(taken), foreign_bytes);
  EXPECT_EQ(test::read_all(elsewhere), foreign_bytes);

  // Without a next name the run fails, and still touches nothing.
  FetchJob stuck = job(4);
  auto refused = open_part_file(stuck, true);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "File exists");
  EXPECT_FALSE(stuck.owns_part_file);
  EXPECT_EQ(test::read_all(taken), foreign_bytes);
}

TEST_F(PartFileTest, AnOwnNameTakenOverBySomethingElseMovesTheJobToo) {
  FetchJob runs = job(4);
  ASSERT_TRUE(open_part_file(runs, true, numbered()));
  fs::remove(runs.part_path);
  fs::create_directory(runs.part_path);
  EXPECT_EQ(own_part_file_length(runs), std::nullopt);
  ASSERT_TRUE(open_part_file(runs, true, numbered()));
  EXPECT_EQ(runs.part_path.filename(), "film (1).mp4.vlpart");
  EXPECT_TRUE(fs::is_directory(job(4).part_path));
}

TEST_F(PartFileTest, AFileWhereAFolderShouldBeIsAnError) {
  std::ofstream(dir_ / "sub") << "a file where a folder should be";
  FetchJob first = job(4);
  EXPECT_FALSE(open_part_file(first, true, numbered()));
  EXPECT_EQ(moves_, 0);
}

TEST_F(PartFileTest, FinishingSetsTheLengthTheSegmentsCover) {
  FetchJob first = job(100);
  auto file = open_part_file(first, true);
  ASSERT_TRUE(file);
  EXPECT_EQ(finish_part_file(**file, {{0, 9, 10}, {10, 41, 32}}), 42u);
  EXPECT_EQ(part_file_length(first.part_path), 42u);
  EXPECT_EQ(finish_part_file(**file, {}), 0u);
  EXPECT_EQ(part_file_length(first.part_path), 0u);
}

}  // namespace
}  // namespace velmora
