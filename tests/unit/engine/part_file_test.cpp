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

class PartFileTest : public ::testing::Test {
 protected:
  FetchJob job(std::optional<std::uint64_t> total) const {
    FetchJob job;
    job.part_path = dir_ / "sub" / "deeper" / "film.mp4.vlpart";
    job.total = total;
    return job;
  }

  test::TempFolder dir_;
};

TEST_F(PartFileTest, CreatesFoldersAndGivesTheFileItsSize) {
  auto file = open_part_file(job(10), true);
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE((*file)->write_at(6, "wxyz"));
  ASSERT_TRUE((*file)->write_at(0, "ab"));
  EXPECT_EQ(test::read_all(job(10).part_path), std::string("ab\0\0\0\0wxyz", 10));
}

TEST_F(PartFileTest, AResumedRunKeepsTheContentAndAFreshOneEmptiesIt) {
  { ASSERT_TRUE((*open_part_file(job(4), true))->write_at(0, "data")); }
  // Resumed with a different size: the bytes stay, the length follows the size.
  ASSERT_TRUE(open_part_file(job(6), false));
  EXPECT_EQ(test::read_all(job(6).part_path), std::string("data\0\0", 6));
  ASSERT_TRUE(open_part_file(job(3), true));
  EXPECT_EQ(test::read_all(job(3).part_path), std::string(3, '\0'));
  // An unknown size leaves the length alone.
  { ASSERT_TRUE((*open_part_file(job(std::nullopt), false))->write_at(0, "12345")); }
  ASSERT_TRUE(open_part_file(job(std::nullopt), false));
  EXPECT_EQ(part_file_length(job(std::nullopt).part_path), 5u);
}

TEST_F(PartFileTest, NeverWritesThroughALinkAtItsName) {
  fs::create_directories(dir_ / "sub" / "deeper");
  const fs::path elsewhere = dir_ / "elsewhere.txt";
  std::ofstream(elsewhere) << "keep me";
  fs::create_symlink(elsewhere, job(4).part_path);

  EXPECT_EQ(part_file_length(job(4).part_path), std::nullopt);
  auto file = open_part_file(job(4), true);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "Too many levels of symbolic links");
  EXPECT_EQ(test::read_all(elsewhere), "keep me");
}

TEST_F(PartFileTest, AFolderInTheWayIsAnError) {
  fs::create_directories(dir_ / "sub" / "deeper" / "film.mp4.vlpart");
  EXPECT_FALSE(open_part_file(job(4), true));
  fs::remove_all(dir_ / "sub");
  std::ofstream(dir_ / "sub") << "a file where a folder should be";
  EXPECT_FALSE(open_part_file(job(4), true));
}

TEST_F(PartFileTest, FinishingSetsTheLengthTheSegmentsCover) {
  auto file = open_part_file(job(100), true);
  ASSERT_TRUE(file);
  EXPECT_EQ(finish_part_file(**file, {{0, 9, 10}, {10, 41, 32}}), 42u);
  EXPECT_EQ(part_file_length(job(100).part_path), 42u);
  EXPECT_EQ(finish_part_file(**file, {}), 0u);
  EXPECT_EQ(part_file_length(job(100).part_path), 0u);
}

}  // namespace
}  // namespace velmora
