/*
 * Checks how a file's digest is computed and compared with an expected text. verify_checksum
 * tidies that text, takes the algorithm from its length, and returns the algorithm, the actual
 * digest and whether the two match. certutil_hashfile answers in the layout of the Windows tool,
 * and read_hash_tool_answer takes the digest from the second line of such an answer, so both
 * depend on that layout. write_checksum_result turns a result into JSON.
 */
#include "system/checksum.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"
#include "system/checksum_tool.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

constexpr const char* abc_sha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class ChecksumTest : public ::testing::Test {
 protected:
  fs::path write_file(const std::string& name, const std::string& content) {
    fs::path file = root_ / name;
    // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of this
    // statement, so the file is complete before it is hashed.
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }

  test::TempFolder root_;
};

TEST_F(ChecksumTest, DigestsOfKnownVectors) {
  struct Case {
    const char* name;
    std::string content;
    const char* algorithm;
    const char* digest;
  };
  const Case cases[] = {
      {"empty md5", "", "MD5", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc md5", "abc", "MD5", "900150983cd24fb0d6963f7d28e17f72"},
      {"abc sha1", "abc", "SHA1", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"empty sha256", "", "SHA256",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc sha256", "abc", "SHA256", abc_sha256},
      {"abc sha384", "abc", "SHA384",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c"
       "8"
       "25a7"},
      {"abc sha512", "abc", "SHA512",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "e"
       "ebbd454d4423643ce80e2a9ac94fa54ca49f"},
      // Many read blocks.
      {"million a sha256", std::string(1000000, 'a'), "SHA256",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = write_file("vector", c.content);
    // The algorithm isn't passed in: 32, 40, 64, 96 or 128 digits select MD5, SHA1, SHA256, SHA384
    // or SHA512.
    auto result = verify_checksum(file, c.digest);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, (ChecksumResult{c.algorithm, c.digest, true}));
  }
}

TEST_F(ChecksumTest, ExpectedTextIsTrimmedLowerCasedAndMustBeHexadecimalOfAKnownLength) {
  const fs::path file = write_file("abc", "abc");
  std::string upper = abc_sha256;
  // toupper is undefined for negative values of char, hence the cast to unsigned char.
  for (char& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(verify_checksum(file, " \t" + upper + "\n ")->matches);

  // A digest that differs is a result with `matches` false, not an error, and it carries the
  // file's actual digest.
  auto other = verify_checksum(file, std::string(64, 'f'));  // right length, wrong digits
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(*other, (ChecksumResult{"SHA256", abc_sha256, false}));

  const std::string refused = "That doesn't look like an MD5, SHA-1 or SHA-256 checksum.";
  // 31 and 65 digits fit no algorithm, while `z` and `g` fail in texts of the right length. Blanks
  // inside the text are not removed, unlike those around it, so the grouped digest is refused too.
  for (const std::string& expected :
       {std::string(), std::string(31, 'a'), std::string(65, 'a'), std::string(32, 'z'),
        std::string(63, 'a') + "g",
        std::string("ba7816bf 8f01cfea 414140de 5dae2223 b00361a3 96177a9c b410ff61 f20015ad")}) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(verify_checksum(file, expected).error(), refused);
  }
  // The length is checked before the file.
  EXPECT_EQ(verify_checksum("", "abc").error(), refused);
}

TEST_F(ChecksumTest, MissingFilesAreNotThereYet) {
  fs::create_directory(root_ / "folder");
  // An empty path, a missing file and a folder give the same error.
  for (const fs::path& file : {fs::path(), root_ / "deleted", root_ / "folder"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(verify_checksum(file, abc_sha256).error(), "The file isn't there (yet).");
  }
}

TEST_F(ChecksumTest, HashToolAnswerIsReadFromItsSecondLine) {
  struct Case {
    const char* name;
    std::optional<int> code;
    std::string out;
    std::optional<std::string> hash;
  };
  // The answer counts if the exit code is 0, so exit 1 and a killed tool without a code fail
  // despite a good second line. Spaces, tabs and the no-break space (bytes C2 A0) are dropped and
  // letters lower-cased. That literal is split after `\xA0` because the escape would otherwise
  // take in the digits that follow.
  const Case cases[] = {
      {"plain", 0, "SHA1 hash of f:\r\nABCDEF0123\r\nCertUtil: done\r\n", "abcdef0123"},
      {"grouped with blanks", 0, "MD5 hash of f:\r\nab cd\tef 01\r\n", "abcdef01"},
      {"no-break space inside", 0,
       "x\n12\xC2\xA0"
       "34\n",
       "1234"},
      {"last line without line feed", 0, "x\nabc", "abc"},
      {"non-zero exit", 1, "x\nabcd\n", std::nullopt},
      {"killed", std::nullopt, "x\nabcd\n", std::nullopt},
      {"one line only", 0, "abcd", std::nullopt},
      {"empty second line", 0, "x\n \r\nabcd\n", std::nullopt},
      {"not hexadecimal", 0, "x\nabcg\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hash = read_hash_tool_answer(ProcessResult{{c.code, 0}, c.out, {}});
    if (c.hash) {
      EXPECT_EQ(hash, *c.hash);
    } else {
      EXPECT_EQ(hash.error(), "Couldn't read the file's checksum.");
    }
  }
}

TEST_F(ChecksumTest, StandInAnswersInTheToolsShape) {
  const fs::path file = write_file("abc", "abc");
  ProcessResult answer = certutil_hashfile(file, "SHA256");
  EXPECT_EQ(answer.status, (ExitStatus{0, 0}));
  EXPECT_EQ(answer.out, "SHA256 hash of " + file.string() + ":\r\n" + abc_sha256 +
                            "\r\nCertUtil: -hashfile command completed successfully.\r\n");

  ProcessResult missing = certutil_hashfile(root_ / "gone", "SHA256");
  EXPECT_NE(missing.status.code, 0);
  EXPECT_EQ(missing.out, "CertUtil: -hashfile command FAILED: No such file or directory\r\n");
  // An algorithm it doesn't offer is also reported through the exit code.
  EXPECT_NE(certutil_hashfile(file, "SHA3").status.code, 0);
}

// A name may hold any byte but "/" and NUL; the echoed path must still take one line.
TEST_F(ChecksumTest, ControlCharactersInThePathKeepTheAnswerOnItsLines) {
  fs::create_directories(root_ / "line\nfeed\r\x01\x7F");
  const fs::path file = write_file("line\nfeed\r\x01\x7F/abc", "abc");
  ProcessResult answer = certutil_hashfile(file, "SHA256");
  // One `?` stands for each control character: one for the line feed, three for the carriage
  // return, 0x01 and 0x7F. A raw line feed would move the digest off the second line. The change
  // is in the echoed text alone; the file is still read under its real name.
  EXPECT_EQ(answer.out, "SHA256 hash of " + (root_ / "line?feed???" / "abc").string() + ":\r\n" +
                            abc_sha256 +
                            "\r\nCertUtil: -hashfile command completed successfully.\r\n");
  auto result = verify_checksum(file, abc_sha256);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->matches);
}

TEST_F(ChecksumTest, ReplyKeepsItsKeyOrder) {
  json::Writer out;
  // Takes a finished result, so no file is needed here.
  write_checksum_result(out, {"MD5", "900150983cd24fb0d6963f7d28e17f72", false});
  EXPECT_EQ(out.text(),
            R"({"algorithm":"MD5","actual":"900150983cd24fb0d6963f7d28e17f72","matches":false})");
}

}  // namespace
}  // namespace velmora
