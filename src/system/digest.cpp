/*
 * Hashes bytes or a file through an OpenSSL context that start_digest sets up, updates feed and
 * finish_hex closes. Both public hashing functions check the algorithm's name first, because
 * start_digest passes it on unchecked. They report trouble differently: digest_hex throws, while
 * file_digest_hex returns the errno and a sentence.
 */
#include "system/digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "core/system_message.h"

namespace velmora {
namespace {

const EVP_MD* digest_named(std::string_view algorithm) {
  if (algorithm == "MD5") return EVP_md5();
  if (algorithm == "SHA1") return EVP_sha1();
  if (algorithm == "SHA256") return EVP_sha256();
  if (algorithm == "SHA384") return EVP_sha384();
  if (algorithm == "SHA512") return EVP_sha512();
  return nullptr;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Needs a known name. A null result means that the context could not be allocated or that OpenSSL
// refused to start it.
Context start_digest(std::string_view algorithm) {
  Context context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (context && EVP_DigestInit_ex(context.get(), digest_named(algorithm), nullptr) != 1) {
    context.reset();
  }
  return context;
}

// Ends the digest: the context takes no more data afterwards unless it is started again.
std::string finish_hex(EVP_MD_CTX* context) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int size = 0;
  EVP_DigestFinal_ex(context, digest.data(), &size);
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex;
  hex.reserve(size * 2);
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0xA7 gives digits[10], "a", and then digits[7], "7".
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 0x0F];
  }
  return hex;
}

DigestFailure system_failure(int error) {
  return {error, system_message(error)};
}

struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool is_known_digest(std::string_view algorithm) {
  return digest_named(algorithm) != nullptr;
}

std::string digest_hex(std::string_view algorithm, std::string_view bytes) {
  // An unknown name breaks the caller's side of the contract, hence an exception and not a result.
  if (!is_known_digest(algorithm)) throw std::invalid_argument("unknown digest");
  Context context = start_digest(algorithm);
  if (!context) throw std::bad_alloc();
  EVP_DigestUpdate(context.get(), bytes.data(), bytes.size());
  return finish_hex(context.get());
}

std::expected<std::string, DigestFailure> file_digest_hex(std::string_view algorithm,
                                                          const std::filesystem::path& file) {
  if (!is_known_digest(algorithm))
    return std::unexpected(DigestFailure{EINVAL, "Unknown algorithm."});
  const OpenFile in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  // errno is read while the return value is built, before the destructors run, so a close cannot
  // overwrite it.
  if (in.fd < 0) return std::unexpected(system_failure(errno));
  Context context = start_digest(algorithm);
  if (!context) return std::unexpected(DigestFailure{ENOMEM, "The digest could not be set up."});
  // Memory use stays at one 64 KiB block however large the file is.
  std::array<unsigned char, 1 << 16> block;
  while (true) {
    ssize_t n = ::read(in.fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(system_failure(errno));
    // Zero bytes mean the end of the file. An empty file gets here without an update and yields
    // the digest of empty input.
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n));
  }
  return finish_hex(context.get());
}

}  // namespace velmora
