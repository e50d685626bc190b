/*
 * Fixes the rules for version names: which of two is newer, how a list is sorted, and which names
 * may serve as a folder. Comparison is lenient and reads a piece that isn't a number as 0, whereas
 * the folder name check refuses any character outside its set.
 */
#include "ytdlp/ytdlp_versions.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Both flags false means equal, as with 2025.09.30 and 2025.9.30.
struct VersionCase {
  const char* a;
  const char* b;
  bool a_newer;
  bool b_newer;
};

TEST(YtdlpVersionsTest, ComparesPieceByPieceAsNumbers) {
  // An extra piece wins even when it reads as 0, so 2025.10.22.tmp is newer than 2025.10.22.
  const VersionCase cases[] = {
      {"2025.10.22", "2025.9.30", true, false},
      {"2025.09.30", "2025.9.30", false, false},
      {"2025.10.22.1", "2025.10.22", true, false},
      {"v2025.10.22", "2025.10.22", false, false},
      {"vv1.0", "1.0", false, false},
      {"V1.0", "1.0", false, true},  // an upper-case V is a letter: the piece reads 0
      {"1.2a", "1.0", false, false},
      {"1.-2", "1.0", false, false},
      {"1.+2", "1.1", true, false},
      {"1. 2", "1.0", false, false},
      {"", "0", false, false},
      {"1..2", "1.0.2", false, false},
      {"1.99999999999999999999", "1.0", false, false},  // too large for 64 bits: 0
      {"2025.10.22.tmp", "2025.10.22", true, false},
  };
  for (const VersionCase& c : cases) {
    EXPECT_EQ(compare_versions(c.a, c.b), c.a_newer) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(c.b, c.a), c.b_newer) << c.b << " vs " << c.a;
  }
}

TEST(YtdlpVersionsTest, SortsNewestFirstKeepingEqualNamesInTheirOrder) {
  std::vector<std::string> names{"2025.1.5", "v2025.10.22", "2025.9.30", "2025.10.22",
                                 "2024.12.31"};
  // The first and fourth names tie, so only a stable sort keeps v2025.10.22 ahead.
  sort_newest_first(names);
  EXPECT_EQ(names, (std::vector<std::string>{"v2025.10.22", "2025.10.22", "2025.9.30", "2025.1.5",
                                             "2024.12.31"}));
}

TEST(YtdlpVersionsTest, AcceptsOnlyLettersDigitsAndDotsForAFolderName) {
  for (const char* good : {"2025.10.22", "nightly", "2025.10.22.232913", "a"}) {
    EXPECT_TRUE(is_valid_version_name(good)) << good;
  }
  // The names . and .. consist of allowed characters but would mean the folder itself or its
  // parent.
  for (const char* bad : {"", ".", "..", "2025/10", "..\\x", "2025.10.22-1", "2025 10", "v\xc3\xa9",
                          "2025.10.22\n"}) {
    EXPECT_FALSE(is_valid_version_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace velmora
