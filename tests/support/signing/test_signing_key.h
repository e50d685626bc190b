#pragma once
// A minisign key pair made for one test with libsodium: the public key in each form the program
// reads, and signatures over bytes in the minisign file format (prehashed "ED" by default, the
// form `minisign -S` writes; "Ed" over the bytes themselves on request). A key can be saved to a
// folder and read back, so that a test program and a helper process share it. Throws
// std::runtime_error when libsodium won't start or a file can't be written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora::test {

class TestSigningKey {
 public:
  TestSigningKey();  // a fresh key pair with a random key id

  // "untrusted comment: ..." and the Base64 key line.
  std::string public_key_file() const;
  // The Base64 of the whole public-key file: the form the build setting holds.
  std::string public_key_base64() const;

  // The text of a ".minisig" file for `bytes`.
  std::string sign(std::string_view bytes, std::string_view trusted_comment = "timestamp:0",
                   bool prehashed = true) const;

  void save(const std::filesystem::path& folder) const;
  static TestSigningKey load(const std::filesystem::path& folder);

 private:
  struct Loaded {};
  explicit TestSigningKey(Loaded) {}

  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

std::string base64_encode(std::string_view bytes);

}  // namespace velmora::test
