/*
 * Checks where a download is saved and which names are already spoken for there. The extension
 * picks a category, whose folder is used if it can be; otherwise the download folder from the
 * settings applies, and after that the default. The fixture makes a Downloads folder on disk
 * before the manager, and the tests change the locked settings between calls, so each call has to
 * read them afresh.
 */
#include "manager/target_folders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "manager/file_names.h"
#include "manager/manager.h"
#include "manager/manager_parts.h"
#include "manager_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(PickCategoryForExtension, MatchesLowerCasedExtensionsThenOther) {
  std::vector<Category> categories = make_default_categories();
  EXPECT_EQ(pick_category_for_extension(categories, "MP4")->id, "video");
  EXPECT_EQ(pick_category_for_extension(categories, "flac")->id, "music");
  EXPECT_EQ(pick_category_for_extension(categories, "xyz")->id, "other");
  EXPECT_EQ(pick_category_for_extension(categories, "")->id, "other");
  // Stored entries are compared as they stand.
  categories[0].extensions = {"MKV"};
  // The argument is lower-cased but the stored entry isn't, so "mkv" doesn't meet "MKV" and falls
  // to other.
  EXPECT_EQ(pick_category_for_extension(categories, "mkv")->id, "other");
  std::erase_if(categories, [](const Category& c) { return c.id == "other"; });
  // Other is a category like the rest and can be absent, so callers must handle an empty result.
  EXPECT_FALSE(pick_category_for_extension(categories, "xyz").has_value());
}

class TargetFolderTest : public test::ManagerFixture {
 protected:
  void SetUp() override {
    fs::create_directory(folder / "Downloads");
    manager = make_manager();
  }
  // Relies on video being the first of the default categories.
  void set_video_folder(std::optional<std::string> video_folder) {
    ManagerParts::settings(*manager).lock()->categories[0].folder = std::move(video_folder);
  }
  void touch(const fs::path& file) { std::ofstream(file) << "x"; }

  std::shared_ptr<Manager> manager;
};

TEST_F(TargetFolderTest, UsesTheDefaultFolderOrAnExistingDownloadDir) {
  EXPECT_EQ(choose_download_folder(*manager, "zip"), folder / "Downloads");
  fs::create_directory(folder / "mine");
  ManagerParts::settings(*manager).lock()->download_dir = (folder / "mine").string();
  EXPECT_EQ(choose_download_folder(*manager, "zip"), folder / "mine");
  touch(folder / "a-file");
  ManagerParts::settings(*manager).lock()->download_dir = (folder / "a-file").string();
  // The path exists but is a file, so it's passed over like a missing folder.
  EXPECT_EQ(choose_download_folder(*manager, "zip"), folder / "Downloads");
  ManagerParts::settings(*manager).lock()->download_dir = (folder / "missing").string();
  EXPECT_EQ(base_download_folder(*manager, "/fallback"), fs::path("/fallback"));
}

TEST_F(TargetFolderTest, CategoryFoldersMustBeAbsoluteAndAreCreatedWhenMissing) {
  set_video_folder("Videos");
  EXPECT_EQ(choose_download_folder(*manager, "mp4"), folder / "Downloads");
  // A relative path would depend on the working directory, so it's ignored and nothing is created
  // for it.
  EXPECT_FALSE(fs::exists(folder / "Videos"));

  set_video_folder((folder / "media" / "Videos").string());
  // Both missing levels, media and Videos, are created on the way.
  EXPECT_EQ(choose_download_folder(*manager, "MP4"), folder / "media" / "Videos");
  EXPECT_TRUE(fs::is_directory(folder / "media" / "Videos"));
  EXPECT_EQ(choose_download_folder(*manager, "zip"), folder / "Downloads");

  touch(folder / "blocker");
  set_video_folder((folder / "blocker" / "Videos").string());
  // A folder can't be created below a file. The failure isn't passed on; the download goes to the
  // usual folder.
  EXPECT_EQ(choose_download_folder(*manager, "mp4"), folder / "Downloads");

  set_video_folder("");
  EXPECT_EQ(choose_download_folder(*manager, "mp4"), folder / "Downloads");
}

TEST_F(TargetFolderTest, SubfoldersAreSanitizedAndCreated) {
  // Nothing is left of ".." after cleaning, so the parent itself comes back. The slash in "a/b"
  // becomes an underscore, which keeps the result one level below the parent.
  EXPECT_EQ(append_subfolder(folder.path(), "..").value(), folder.path());
  EXPECT_EQ(append_subfolder(folder.path(), "a/b").value(), folder / "a_b");
  EXPECT_TRUE(fs::is_directory(folder / "a_b"));
  EXPECT_EQ(append_subfolder(folder.path(), "a/b").value(), folder / "a_b");  // already there
  touch(folder / "taken");
  auto failed = append_subfolder(folder.path(), "taken");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().starts_with("Couldn't create the folder: ")) << failed.error();
}

TEST_F(TargetFolderTest, FolderFileNamesListHttpDownloadsOfThatFolderInAnyState) {
  const fs::path dir = folder / "Downloads";
  insert(*manager, make_info(1, DownloadState::done), make_file_job(dir, "FILM.MP4"));
  // The trailing slash that this path gets must not make it a different folder.
  insert(*manager, make_info(2, DownloadState::cancelled), make_file_job(dir / "", "b.zip"));
  insert(*manager, make_info(3, DownloadState::queued), make_file_job(folder / "other", "c.zip"));
  MediaJob media;
  media.dir = dir;
  insert(*manager, make_info(4, DownloadState::queued), media);

  auto names = folder_file_names(*ManagerParts::downloads(*manager).lock(), dir);
  // The names come in no promised order.
  std::ranges::sort(names);
  EXPECT_EQ(names, (std::vector<std::string>{"FILM.MP4", "b.zip"}));
  // Nothing of that name is on disk; the clash comes from the list alone, and it ignores case:
  // film.mp4 meets FILM.MP4.
  EXPECT_EQ(unique_target_name(dir, "film.mp4", names), "film (1).mp4");
}

}  // namespace
}  // namespace velmora
