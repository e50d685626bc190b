#include "engine/finished_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_folder.h"
#include "unit/engine/file_contents.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(FinishedFile, NumberedNames) {
  struct Case {
    std::string_view name;
    unsigned n;
    std::string_view numbered;
  };
  const Case cases[] = {
      {"report.pdf", 2, "report (2).pdf"},
      {".profile", 1, ".profile (1)"},
      {"archive.tar.gz", 1, "archive.tar (1).gz"},
      {"notes", 1, "notes (1)"},
      {"notes.", 1, "notes (1)."},
      {"a.b", 9999, "a (9999).b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(numbered_file_name(c.name, c.n), c.numbered) << c.name;
}

class PlaceTest : public ::testing::Test {
 protected:
  fs::path part(std::string_view text = "new") const {
    fs::path path = dir_ / "report.pdf.vlpart";
    std::ofstream(path) << text;
    return path;
  }
  void existing(std::string_view name) const { std::ofstream(dir_ / name) << "old"; }

  test::TempFolder dir_;
};

TEST_F(PlaceTest, TakesTheNameWhenItIsFree) {
  auto placed = pick_free_name(part(), dir_.path(), "report.pdf");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, dir_ / "report.pdf");
  EXPECT_EQ(test::read_all(*placed), "new");
  EXPECT_FALSE(fs::exists(dir_ / "report.pdf.vlpart"));
}

TEST_F(PlaceTest, NeverReplacesAnExistingFile) {
  existing("report.pdf");
  existing("report (1).pdf");
  auto placed = pick_free_name(part(), dir_.path(), "report.pdf");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, dir_ / "report (2).pdf");
  EXPECT_EQ(test::read_all(dir_ / "report.pdf"), "old");
  EXPECT_EQ(test::read_all(dir_ / "report (1).pdf"), "old");
  EXPECT_EQ(test::read_all(*placed), "new");
}

TEST_F(PlaceTest, ALinkOrAFolderAtTheNameCountsAsTaken) {
  fs::create_directory(dir_ / "report.pdf");
  fs::create_symlink(dir_ / "nowhere", dir_ / "report (1).pdf");
  auto placed = pick_free_name(part(), dir_.path(), "report.pdf");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, dir_ / "report (2).pdf");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(PlaceTest, OnlyWhenEveryNumberIsTakenIsTheOwnNameReplaced) {
  existing("report.pdf");
  for (unsigned n = 1; n <= 9999; ++n)
    existing(numbered_file_name("report.pdf", n));
  auto placed = pick_free_name(part(), dir_.path(), "report.pdf");
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_EQ(*placed, dir_ / "report.pdf");
  EXPECT_EQ(test::read_all(*placed), "new");
  EXPECT_EQ(test::read_all(dir_ / "report (9999).pdf"), "old");

  // A folder of that name is never replaced; the part file stays.
  fs::remove(dir_ / "report.pdf");
  fs::create_directory(dir_ / "report.pdf");
  EXPECT_FALSE(pick_free_name(part(), dir_.path(), "report.pdf"));
  EXPECT_TRUE(fs::exists(dir_ / "report.pdf.vlpart"));
}

TEST_F(PlaceTest, FailuresLeaveThePartFileInPlace) {
  EXPECT_FALSE(pick_free_name(dir_ / "missing.vlpart", dir_.path(), "x.bin"));
  EXPECT_FALSE(pick_free_name(part(), dir_ / "no-such-folder", "report.pdf"));
  EXPECT_FALSE(pick_free_name(part(), dir_.path(), "../escape.pdf"));
  EXPECT_FALSE(pick_free_name(part(), dir_.path(), ".."));
  EXPECT_TRUE(fs::exists(dir_ / "report.pdf.vlpart"));
  EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "escape.pdf"));
}

}  // namespace
}  // namespace velmora
