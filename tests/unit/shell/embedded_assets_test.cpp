/*
 * Compares the assets compiled into the program with the page build folder on disk, and pins how
 * they are looked up. The first test walks the folder and demands the same paths and bytes in
 * both. The next two read the embedded index page, pull the script and style sheet paths out with
 * regular expressions, and follow them back through embedded_asset. The script's hash is computed
 * again here with OpenSSL, so it is checked independently of the stored one. The rest cover
 * unknown paths and content types.
 */
#include "shell/assets/embedded_assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

const fs::path dist = VELMORA_WEB_DIST;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds the quoted form a content-security policy uses for a script hash. The 32-byte digest
// becomes 44 base64 characters plus the terminating zero that EVP_EncodeBlock writes, which fits
// the 64-byte buffer.
std::string csp_sha256(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[64] = {};
  EVP_EncodeBlock(base64, digest, sizeof digest);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// Returns the first capture group of each match, so a pattern needs one group around the wanted
// part. The results are copies and don't depend on the text or the pattern afterwards.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
    found.push_back((*it)[1]);
  }
  return found;
}

TEST(EmbeddedAssets, HoldsEveryFileOfThePageBuildByteForByte) {
  std::vector<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = "/" + entry.path().lexically_relative(dist).generic_string();
    built.push_back(path);
    const auto decoded = embedded_asset(path);
    ASSERT_TRUE(decoded.has_value()) << path;
    EXPECT_EQ(*decoded, read_file(entry.path())) << path;
  }
  // Directory iteration has no fixed order, so the built paths are sorted; the embedded list must
  // already be in that order. Equal lists also rule out embedded files that the build doesn't
  // have.
  std::ranges::sort(built);
  const auto embedded = embedded_asset_paths();
  EXPECT_EQ(std::vector<std::string>(embedded.begin(), embedded.end()), built);
}

TEST(EmbeddedAssets, IndexIsThePageWithOneModuleBundleAndOneStyleSheet) {
  const auto page = embedded_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_NE(page->find("<title>Velmora</title>"), std::string::npos);
  EXPECT_NE(page->find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_EQ(matches(*page, std::regex("<script([^>]*)>")).size(), 1U);
  // The backslash before the last quote keeps the raw string from ending early at a parenthesis
  // followed by a quote; to the regular expression it is a plain quote.
  const auto scripts = matches(*page, std::regex(R"(<script type="module"[^>]* src="([^"]+)\")"));
  ASSERT_EQ(scripts.size(), 1U);
  EXPECT_TRUE(std::regex_match(scripts[0], std::regex(R"(/assets/index-[\w-]+\.js)")));
  const auto sheets = matches(*page, std::regex(R"(<link rel="stylesheet"[^>]* href="([^"]+)\")"));
  ASSERT_EQ(sheets.size(), 1U);
  EXPECT_TRUE(std::regex_match(sheets[0], std::regex(R"(/assets/index-[\w-]+\.css)")));
  EXPECT_TRUE(embedded_asset(sheets[0]).has_value());
}

TEST(EmbeddedAssets, IndexAdmitsExactlyTheHashOfItsBundle) {
  const auto page = embedded_asset("/index.html");
  ASSERT_TRUE(page.has_value());
  const auto scripts = matches(*page, std::regex(R"(<script[^>]* src="([^"]+)\")"));
  ASSERT_EQ(scripts.size(), 1U);
  const auto bundle = embedded_asset(scripts[0]);
  ASSERT_TRUE(bundle.has_value());

  const auto hashes = asset_script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1U);
  EXPECT_EQ(hashes[0], csp_sha256(*bundle));
  EXPECT_TRUE(
      std::regex_match(std::string(hashes[0]), std::regex(R"('sha256-[A-Za-z0-9+/]{43}=')")));
  // Hashes belong to the page that loads scripts; a script's own path has none.
  EXPECT_TRUE(asset_script_hashes(scripts[0]).empty());
}

// Lookup is by exact path: no default page for "/", no case folding, no resolving of "..", and no
// dropping of a query.
TEST(EmbeddedAssets, UnknownPathsGiveNothing) {
  for (const char* path : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/assets/",
                           "/assets/missing.js", "/../index.html", "/index.html?x=1"}) {
    EXPECT_FALSE(embedded_asset(path).has_value()) << path;
    EXPECT_TRUE(asset_script_hashes(path).empty()) << path;
  }
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-a.js", "text/javascript"},
      {"/assets/index-a.css", "text/css"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets/data.bin", "application/octet-stream"},
      {"/assets/js", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(asset_content_type(path), type) << path;
}

}  // namespace
}  // namespace velmora
