#include "manager/file_names.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/finished_file.h"
#include "engine/response_file_name.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(SanitizeFileName, Rules) {
  struct Case {
    std::string input, want;
  };
  const Case cases[] = {
      {"a:b?c.txt", "a_b_c.txt"},
      {"  report.  ", "report"},
      {"...hidden", "hidden"},
      {"con.txt", "_con.txt"},
      {"Com1", "_Com1"},
      {"lpt9.log.gz", "_lpt9.log.gz"},
      {"COM10.txt", "COM10.txt"},
      {"CONSOLE", "CONSOLE"},
      {"nul", "_nul"},
      {"..", ""},
      {"", ""},
      {"\"*/:<>?\\|", "_________"},
      {"tab\there\x7f", "tab_here_"},
      {"c1\xc2\x85x\xc2\xa0y", "c1_x\xc2\xa0y"},  // U+0085 is a control, U+00A0 is kept
      {"\xe2\x80\x83Ünï cødé.mp4\xe3\x80\x80", "Ünï cødé.mp4"},  // Unicode white space trimmed
      {"name . . ", "name"},
      {"bad\xff.txt", "bad\xef\xbf\xbd.txt"},  // not UTF-8: U+FFFD
  };
  for (const Case& c : cases)
    EXPECT_EQ(sanitize_file_name(c.input), c.want) << c.input;
}

TEST(SanitizeFileName, KeepsTheFirst180CharactersAfterTrimming) {
  EXPECT_EQ(sanitize_file_name(std::string(300, 'a')), std::string(180, 'a'));
  // Trimming comes before the cut, so a blank at the cut stays.
  const std::string name = std::string(179, 'b') + " " + std::string(20, 'c');
  EXPECT_EQ(sanitize_file_name(name), std::string(179, 'b') + " ");
}

TEST(SanitizeFileName, LongNamesFitTheLinuxNameLimitWithThePartExtension) {
  std::string cjk = "a";
  for (int i = 0; i < 200; ++i)
    cjk += "字";  // three bytes each
  const std::string name = sanitize_file_name(cjk);
  EXPECT_EQ(name, cjk.substr(0, 1 + 82 * 3));  // never cut inside a character
  EXPECT_LE((name + std::string(part_file_extension)).size(), 255u);
  // The cut comes after the "_" of a device name.
  std::string device = "con.", cut = "_con.";
  for (int i = 0; i < 200; ++i)
    device += "é";  // two bytes each
  for (int i = 0; i < 121; ++i)
    cut += "é";
  EXPECT_EQ(sanitize_file_name(device), cut);
}

TEST(SanitizeFileName, ANameStaysWithinTheLimitAfterEveryPieceIsAdded) {
  // 80 characters of three bytes from the address, an extension from the content type, a
  // number because the name is taken, and the part file's extension.
  std::string link = "http://example.com/";
  for (int i = 0; i < 80; ++i)
    link += "%E5%AD%97";
  const HeaderList headers = {{"Content-Type", "video/webm"}};
  test::TempFolder folder;
  const std::string name = response_file_name(headers, link, sanitize_file_name);
  ASSERT_TRUE(name.ends_with("字.webm")) << name;
  std::ofstream(folder / name) << "taken";
  std::error_code error;
  ASSERT_TRUE(fs::exists(folder / name, error)) << error.message();

  const std::string numbered = unique_target_name(folder.path(), name, {});
  EXPECT_TRUE(numbered.ends_with("字 (1).webm")) << numbered;
  const fs::path part = part_file_path(folder / numbered);
  std::ofstream(part) << "part";
  EXPECT_TRUE(fs::exists(part, error)) << error.message();

  // The numbers of a finished file's free name are cut the same way.
  const std::string last = numbered_file_name(name, 9999);
  EXPECT_TRUE(last.ends_with(" (9999).webm")) << last;
  EXPECT_LE(part_file_path(last).native().size(), 255u);
}

TEST(PartFilePath, AppendsTheExtension) {
  EXPECT_EQ(part_file_path("/d/film.mp4"), fs::path("/d/film.mp4.vlpart"));
}

class UniqueTargetName : public ::testing::Test {
 protected:
  void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
  test::TempFolder folder;
};

TEST_F(UniqueTargetName, SkipsNamesTakenOnDiskOrByPartFiles) {
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {}), "film.mp4");
  touch("film.mp4");
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {}), "film (1).mp4");
  touch("film (1).mp4.vlpart");
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {}), "film (2).mp4");
  fs::create_directory(folder / "film (2).mp4");
  fs::create_symlink(folder / "missing", folder / "film (3).mp4");
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {}), "film (4).mp4");
}

TEST_F(UniqueTargetName, SkipsNamesOfOtherDownloadsIgnoringAsciiCase) {
  EXPECT_TRUE(target_name_taken(folder.path(), "film.mp4", {"FILM.MP4"}));
  EXPECT_FALSE(target_name_taken(folder.path(), "film.mp4", {"film.mp"}));
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {"FILM.MP4"}), "film (1).mp4");
  EXPECT_EQ(unique_target_name(folder.path(), "film.mp4", {"FILM.MP4", "Film (1).mp4"}),
            "film (2).mp4");
}

TEST_F(UniqueTargetName, ANameAndThePartFileOfAnotherDownloadNeverMeet) {
  // Another download of "film" will write "film.vlpart" here, though nothing is on disk yet.
  EXPECT_TRUE(target_name_taken(folder.path(), "film.vlpart", {"film"}));
  EXPECT_EQ(unique_target_name(folder.path(), "film.vlpart", {"film"}), "film (1).vlpart");
  // And this one's part file must not be another download's finished name.
  EXPECT_TRUE(target_name_taken(folder.path(), "film", {"FILM.vlpart"}));
  EXPECT_EQ(unique_target_name(folder.path(), "film", {"FILM.vlpart"}), "film (1)");
}

TEST_F(UniqueTargetName, SplitsAtTheLastDotUnlessItLeads) {
  touch(".bashrc");
  touch("archive.tar.gz");
  touch("README");
  EXPECT_EQ(unique_target_name(folder.path(), ".bashrc", {}), ".bashrc (1)");
  EXPECT_EQ(unique_target_name(folder.path(), "archive.tar.gz", {}), "archive.tar (1).gz");
  EXPECT_EQ(unique_target_name(folder.path(), "README", {}), "README (1)");
}

TEST_F(UniqueTargetName, GivesTheNameBackWhenEveryNumberIsTaken) {
  std::vector<std::string> names = {"a.txt"};
  for (int i = 1; i <= 9999; ++i)
    names.push_back("a (" + std::to_string(i) + ").txt");
  EXPECT_EQ(unique_target_name(folder.path(), "a.txt", names), "a.txt");
  names.pop_back();
  EXPECT_EQ(unique_target_name(folder.path(), "a.txt", names), "a (9999).txt");
}

}  // namespace
}  // namespace velmora
