/*
 * Checks how a release record in JSON becomes a tag and a list of assets, how the Linux build is
 * picked from that list, and how its digest is validated. The functions work on values passed to
 * them, so the tests need no network and no set-up.
 */
#include "ytdlp/ytdlp_release.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(YtdlpReleaseTest, ReadsTheTagTrimmedAndTheAssetsAndFindsTheLinuxBuild) {
  // Fields that aren't needed, such as "draft" and "size", are passed over, and a null digest
  // reads as none.
  auto release = read_release(R"({
    "tag_name": " 2025.10.22\n", "name": "yt-dlp 2025.10.22", "draft": false,
    "assets": [
      {"name": "yt-dlp_win.zip", "browser_download_url": "https://x/win.zip", "digest": null},
      {"name": "yt-dlp_linux", "browser_download_url": "https://x/linux", "size": 3},
      {"name": "yt-dlp_linux.zip", "browser_download_url": "https://x/a.zip", "digest": "sha256:ab"},
      {"name": "yt-dlp_linux.zip", "browser_download_url": "https://x/b.zip"}
    ]})");
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->tag_name, "2025.10.22");
  ASSERT_EQ(release->assets.size(), 4u);
  EXPECT_EQ(release->assets[0].digest, std::nullopt);
  const YtdlpAsset* linux_build = find_linux_asset(release->assets);
  ASSERT_NE(linux_build, nullptr);
  EXPECT_EQ(linux_build->browser_download_url, "https://x/a.zip") << "the first one";
  EXPECT_EQ(linux_build->digest, "sha256:ab");

  // The first two assets are the Windows archive and "yt-dlp_linux" without ".zip"; neither
  // matches, because the whole name must, including its case.
  EXPECT_EQ(find_linux_asset(std::span(release->assets).first(2)), nullptr);
  const std::vector<YtdlpAsset> other_case{{"YT-DLP_LINUX.ZIP", "https://x", std::nullopt}};
  EXPECT_EQ(find_linux_asset(other_case), nullptr);
}

TEST(YtdlpReleaseTest, RefusesRecordsThatDoNotRead) {
  // A repeated field is refused even when it is one the reader has no use for, like "x".
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"<html>rate limited</html>", "expected value at line 1 column 1"},
      {R"({"assets": []})", "missing field `tag_name`"},
      {R"({"tag_name": "1", "tag_name": "2", "assets": []})", "duplicate field `tag_name`"},
      {R"({"tag_name": "1", "assets": [], "x": 1, "x": 2})", "duplicate field `x`"},
      {R"({"tag_name": 2025, "assets": []})", "invalid type: integer `2025`, expected a string"},
      {R"({"tag_name": "1", "assets": [{"name": "a"}]})", "missing field `browser_download_url`"},
      {R"({"tag_name": "1", "assets": [{"name": "a", "browser_download_url": "u", "digest": 5}]})",
       "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    auto release = read_release(c.body);
    ASSERT_FALSE(release) << c.body;
    // Only the start is compared, so a message may go on after the expected words, for instance
    // with a position.
    EXPECT_TRUE(release.error().starts_with(c.error)) << release.error();
  }
}

TEST(YtdlpReleaseTest, TakesOnlySha256DigestsOfSixtyFourHexDigits) {
  const std::string hex(64, 'a');
  EXPECT_EQ(parse_sha256_digest("sha256:" + hex), hex);
  // 32 letters and 32 zeros make the required 64 digits. Capital hex digits are accepted and come
  // back in lower case.
  EXPECT_EQ(parse_sha256_digest("sha256:" + std::string(32, 'A') + std::string(32, '0')),
            std::string(32, 'a') + std::string(32, '0'));
  // Each text breaks one rule: a prefix in capitals, 63 or 65 digits, another algorithm, a letter
  // outside hex, no prefix, a leading blank, no digits.
  for (const std::string& bad :
       {"SHA256:" + hex, "sha256:" + hex.substr(1), "sha256:" + hex + "0", "sha512:" + hex,
        "sha256:" + hex.substr(1) + "g", hex, " sha256:" + hex, std::string("sha256:")}) {
    EXPECT_EQ(parse_sha256_digest(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace velmora
