/*
 * Checks the text and the life of the cookie file handed to yt-dlp. Cookies become tab-separated
 * lines, write_cookie_file puts them into a new file and returns its path, and a CookieFile made
 * from that path deletes the file when it goes. A path that is never given to such an owner stays
 * on disk.
 */
#include "media/cookie_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "support/fake_ytdlp.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(CookieFileTest, WritesOneNetscapeLinePerCookieThatFitsTheFormat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A tab or line break inside a field would shift the columns, so the bad and tab cookies are
  // dropped whole. A leading dot on the domain sets the second column to TRUE, and an empty path
  // becomes "/". Expiry loses its fraction; none, -5 and NaN give 0, and 1e30 stops at the largest
  // 64-bit number, since converting such values directly is undefined in C++.
  const std::vector<Cookie> cookies{
      {"sid", "a1", ".example.com", "", false, 1700000000.75},
      {"pref", "x=y", "www.example.com", "/watch", true, std::nullopt},
      {"bad", "line\nbreak", "example.com", "/", false, std::nullopt},
      {"neg", "1", "", "/", false, -5.0},
      {"nan", "2", "example.com", "/", false, nan},
      {"far", "3", "example.com", "/", false, 1e30},
      {"tab\tname", "4", "example.com", "/", false, std::nullopt},
  };
  EXPECT_EQ(cookie_file_text(cookies),
            "# Netscape HTTP Cookie File\n"
            ".example.com\tTRUE\t/\tFALSE\t1700000000\tsid\ta1\n"
            "www.example.com\tFALSE\t/watch\tTRUE\t0\tpref\tx=y\n"
            "\tFALSE\t/\tFALSE\t0\tneg\t1\n"
            "example.com\tFALSE\t/\tFALSE\t0\tnan\t2\n"
            "example.com\tFALSE\t/\tFALSE\t18446744073709551615\tfar\t3\n");
  EXPECT_EQ(cookie_file_text({}), "# Netscape HTTP Cookie File\n");
}

TEST(CookieFileTest, EachFileIsNewPrivateAndGoneWithItsOwner) {
  test::TempFolder folder;
  const std::vector<Cookie> cookies{{"sid", "1", "example.com", "/", false, std::nullopt}};
  auto first = write_cookie_file(cookies, folder.path());
  auto second = write_cookie_file(cookies, folder.path());
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*first, *second);
  const std::string name = first->filename().string();
  EXPECT_TRUE(name.starts_with("velmora-" + std::to_string(::getpid()) + "-")) << name;
  EXPECT_TRUE(name.ends_with(".cookies")) << name;

  struct stat info {};
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  // Readable and writable by the owner alone, as cookies can carry a login.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(test::read_whole_file(*first), cookie_file_text(cookies));
  {
    CookieFile owner(*first);
    // After the move only the new owner answers for the file.
    CookieFile moved(std::move(owner));
    EXPECT_EQ(moved.path(), *first);
  }
  EXPECT_FALSE(std::filesystem::exists(*first));
  // This one never had an owner, so the test removes it.
  std::filesystem::remove(*second);
}

TEST(CookieFileTest, AFolderThatCantTakeTheFileGivesTheSystemsText) {
  test::TempFolder folder;
  auto written = write_cookie_file({}, folder / "missing");
  // The missing folder isn't created.
  EXPECT_EQ(written, std::unexpected(std::string("No such file or directory")));
}

}  // namespace
}  // namespace velmora
