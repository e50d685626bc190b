#pragma once
// Signatures in the minisign format, checked with libsodium: how the program's own update
// packages are signed. A release is signed with `minisign -S -s <secret key> -m <package>`; the
// program holds only the public key and refuses anything that key did not sign.
//
// A public key is the two lines of a minisign public-key file ("untrusted comment: ..." and the
// Base64 key line), the key line alone, or the Base64 of the whole file (the form a build setting
// carries). Its key line holds 42 bytes: "Ed", the 8-byte key id and the Ed25519 public key.
//
// A signature is the four lines of a ".minisig" file, or the Base64 of the whole file: an
// untrusted comment, the signature line (74 bytes: "ED" for a BLAKE2b-512 prehashed file or "Ed"
// for the file itself, the signer's key id, the Ed25519 signature), the trusted comment and the
// global signature (over the signature and the trusted comment's text). Both signatures must
// verify and the key ids must match; nothing else of the comments is trusted.
//
// Reading files is blocking; any thread.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = true;  // "ED": the signature is over the file's BLAKE2b-512
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The error is one sentence saying what is wrong with the key.
std::expected<MinisignKey, std::string> read_minisign_key(std::string_view text);
// The error is one sentence saying what is wrong with the signature.
std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text);

// Whether `key` signed the contents of `file`; the error says why not (another key, a file
// that doesn't match, a file that can't be read).
std::expected<void, std::string> verify_minisign_file(const MinisignKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file);

}  // namespace velmora
