#pragma once
// Digests with OpenSSL, written as lower-case hexadecimal: of bytes in memory, or of a file
// read in blocks. The algorithm is named as the hash tools name it: MD5, SHA1, SHA256, SHA384 or
// SHA512 (upper case). Blocking for files; any thread.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

// Why a file's digest could not be had.
struct DigestFailure {
  int error = 0;       // the errno behind it
  std::string reason;  // one sentence
};

bool is_known_digest(std::string_view algorithm);

// `algorithm` must be known.
std::string digest_hex(std::string_view algorithm, std::string_view bytes);

std::expected<std::string, DigestFailure> file_digest_hex(std::string_view algorithm,
                                                          const std::filesystem::path& file);

// The SHA-256 of `bytes`: 64 lower-case hexadecimal digits.
inline std::string hash_sha256_hex(std::string_view bytes) {
  return digest_hex("SHA256", bytes);
}

}  // namespace velmora
