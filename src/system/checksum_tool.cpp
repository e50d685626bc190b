/*
 * Turns a file into a printed hash report in one pass: the name picks an OpenSSL digest, the file
 * runs through a fixed 64 KiB buffer, and the digits are set between a heading and a closing line.
 * Early exits go through failure(), so a reader has to look at the exit code before the text.
 * Locals own the descriptor and the digest context, which are released on each return.
 */
#include "system/checksum_tool.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>

namespace velmora {
namespace {

// The match is exact, so "sha256" gives null; the caller has to stop there.
const EVP_MD* digest_named(std::string_view algorithm) {
  if (algorithm == "MD5") return EVP_md5();
  if (algorithm == "SHA1") return EVP_sha1();
  if (algorithm == "SHA256") return EVP_sha256();
  if (algorithm == "SHA384") return EVP_sha384();
  if (algorithm == "SHA512") return EVP_sha512();
  return nullptr;
}

// `code` must not be 0, which stands for success.
ProcessResult failure(int code, std::string_view reason) {
  return {
      ExitStatus{code, 0}, fmt::format("CertUtil: -hashfile command FAILED: {}\r\n", reason), {}};
}

// The path as the answer's first line shows it: a control character (a line feed above all)
// would break the answer's lines, so each one reads "?".
std::string echoed_path(const std::filesystem::path& file) {
  std::string text = file.string();
  for (char& c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
    // character; as unsigned it is 195 and stays.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

// Owns the descriptor, so it must not be copied: both copies would close the same number.
struct OpenFile {
  int fd;
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

ProcessResult certutil_hashfile(const std::filesystem::path& file, std::string_view algorithm) {
  const EVP_MD* md = digest_named(algorithm);
  if (md == nullptr) return failure(EINVAL, "Unknown algorithm.");

  const OpenFile in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  // The message is a temporary that lives until failure() has copied it into the answer.
  if (in.fd < 0) return failure(errno, std::error_code(errno, std::generic_category()).message());

  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), md, nullptr) != 1) {
    return failure(ENOMEM, "The digest could not be set up.");
  }
  std::array<unsigned char, 1 << 16> block;
  while (true) {
    ssize_t n = ::read(in.fd, block.data(), block.size());
    // A signal interrupted the read before it delivered data, so the same read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(errno, std::error_code(errno, std::generic_category()).message());
    if (n == 0) break;
    EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(n));
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest;
  unsigned int size = 0;
  EVP_DigestFinal_ex(context.get(), digest.data(), &size);

  std::string hex;
  // Only the first `size` bytes are filled, 32 for SHA256. Two digits a byte keep leading zeros
  // (0x0a gives "0a"), and so the length a reader expects.
  for (unsigned int i = 0; i < size; ++i)
    hex += fmt::format("{:02x}", digest[i]);
  return {ExitStatus{0, 0},
          fmt::format("{} hash of {}:\r\n{}\r\nCertUtil: -hashfile command completed "
                      "successfully.\r\n",
                      algorithm, echoed_path(file), hex),
          {}};
}

}  // namespace velmora
