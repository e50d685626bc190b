/*
 * Checks that minisign keys and signatures are read in their accepted forms, and that a file
 * verifies only with the matching key, contents and trusted comment. Most tests sign with a key
 * made in the test and send everything through verify(), which parses the key, then the signature,
 * then checks the file. The last test runs the minisign program itself, so the code isn't only
 * measured against the test signer.
 */
#include "system/minisign.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/process.h"
#include "support/signing/test_signing_key.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

class MinisignTest : public ::testing::Test {
 protected:
  // Opening the stream truncates, so writing the same name again replaces the contents. The
  // temporary stream closes at the end of its statement, so the bytes are in the file before the
  // path is returned.
  fs::path write(const std::string& name, std::string_view bytes) {
    const fs::path file = folder.path() / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Parsing failures get a "key: " or "signature: " prefix, while errors from the file check pass
  // through unchanged. The exact texts compared below therefore also prove that both inputs were
  // parsed.
  std::expected<void, std::string> verify(const std::string& public_key,
                                          const std::string& signature, const fs::path& file) {
    auto key = read_minisign_key(public_key);
    if (!key) return std::unexpected("key: " + key.error());
    auto sig = read_minisign_signature(signature);
    if (!sig) return std::unexpected("signature: " + sig.error());
    return verify_minisign_file(*key, *sig, file);
  }

  test::TempFolder folder;
  test::TestSigningKey key;
  // 200,003 bytes, so both the 1,000-byte prefix and the copy short of its last byte differ from
  // it.
  const std::string package = std::string(200'000, 'p') + "end";
};

TEST_F(MinisignTest, EveryFormOfKeyAndSignatureVerifies) {
  const fs::path file = write("package.tar.gz", package);
  // Skips past the first newline, which drops the comment line and leaves the bare key line.
  const std::string key_line = key.public_key_file().substr(key.public_key_file().find('\n') + 1);
  for (const std::string& public_key : {key.public_key_file(), key.public_key_base64(), key_line}) {
    // Minisign signs either a hash of the file or the file's own bytes. With three key forms, two
    // modes and two signature forms, twelve combinations must verify.
    for (bool prehashed : {true, false}) {
      const std::string signature = key.sign(package, "file:package.tar.gz", prehashed);
      for (const std::string& form : {signature, test::base64_encode(signature)}) {
        EXPECT_TRUE(verify(public_key, form, file)) << public_key << form;
      }
    }
  }
}

TEST_F(MinisignTest, WhatDoesNotVerifySaysWhy) {
  const fs::path file = write("package.tar.gz", package);
  const test::TestSigningKey stranger;
  std::string altered_comment = key.sign(package, "version 1.2.0");
  // Both versions are 13 characters long, so nothing but the comment text changes. The file's own
  // signature still holds, and it is the second signature, which covers the comment, that fails.
  altered_comment.replace(altered_comment.find("version 1.2.0"), 13, "version 9.9.9");
  struct Case {
    std::string name, signature, file_bytes, error;
  };
  const Case cases[] = {
      {"another key", stranger.sign(package), package, "The signature is from another key."},
      {"another file", key.sign(package), package.substr(0, 1000),
       "The signature doesn't match the file."},
      {"a cut file", key.sign(package, "x", false), package.substr(0, package.size() - 1),
       "The signature doesn't match the file."},
      {"an altered trusted comment", altered_comment, package,
       "The signature's trusted comment was altered."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the file that `file` names, so each case verifies its own bytes at the same path.
    write("package.tar.gz", c.file_bytes);
    auto verified = verify(key.public_key_base64(), c.signature, file);
    ASSERT_FALSE(verified);
    EXPECT_EQ(verified.error(), c.error);
  }
  auto missing = verify(key.public_key_base64(), key.sign(package), folder.path() / "gone");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "The file can't be read: No such file or directory");
}

TEST_F(MinisignTest, TextsThatAreNotKeysOrSignaturesAreRefused) {
  const std::string signature = key.sign(package);
  // The third text is 16 base64 characters, only 12 bytes, which is too short to hold a 32-byte
  // Ed25519 key. The last is a real signature offered as a key.
  for (std::string_view text :
       {std::string_view(""), std::string_view("not base64!"), std::string_view("RWQAlL+jBcCPH9p3"),
        std::string_view("untrusted comment: x\n"), std::string_view(signature)}) {
    auto read = read_minisign_key(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "That isn't a minisign public key.");
  }
  // Searching back from size() - 2 steps over a final newline and finds the one before the last
  // line: "a\nb\n" would become "a". What goes is the signature over the trusted comment.
  std::string dropped_line = signature.substr(0, signature.rfind('\n', signature.size() - 2));
  for (const std::string& text : {std::string(""), std::string("{\"url\":1}"), dropped_line,
                                  key.public_key_file(), test::base64_encode("hello")}) {
    auto read = read_minisign_signature(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error(), "The signature isn't in the minisign format.");
  }
}

// Releases are signed with the minisign program itself: what it writes must verify.
TEST_F(MinisignTest, TheMinisignProgramsSignatureVerifies) {
  const auto run = [](std::vector<std::string> args) {
    Command command;
    command.program = "minisign";
    command.args = std::move(args);
    auto result = run_process(command);
    ASSERT_TRUE(result && result->status.success())
        << "minisign failed; scripts/setup --tests installs it";
  };
  const fs::path public_file = folder.path() / "release.pub";
  const fs::path secret_file = folder.path() / "release.key";
  const fs::path file = write("velmora-1.2.0-linux-x86_64.tar.gz", package);
  // -G makes the key pair and -W leaves the secret key without a password, so neither this run nor
  // the signing stops at a prompt. The next run needs the secret key written here and puts its
  // signature beside the file, with ".minisig" added to the name.
  run({"-G", "-W", "-p", public_file.string(), "-s", secret_file.string()});
  run({"-S", "-s", secret_file.string(), "-m", file.string(), "-t", "velmora 1.2.0"});
  const std::string signature = read(file.string() + ".minisig");

  EXPECT_TRUE(verify(read(public_file), signature, file));
  EXPECT_TRUE(verify(test::base64_encode(read(public_file)), test::base64_encode(signature), file));
  write("velmora-1.2.0-linux-x86_64.tar.gz", package + "x");
  EXPECT_FALSE(verify(read(public_file), signature, file));
}

}  // namespace
}  // namespace velmora
