/*
 * Makes Ed25519 keys with libsodium and writes them, and signatures made with them, as minisign
 * text. A key line is a two-byte tag, the 8-byte key id and the 32-byte public key; a signature
 * line has the same start and then 64 signature bytes, so the shared id ties the two together. The
 * constructor, load and base64_encode each start libsodium, which means that a key which exists
 * can sign without starting it again. save and load agree on one raw layout without a header, so a
 * change to one needs the same change in the other.
 */
#include "support/signing/test_signing_key.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace velmora::test {
namespace {

// sodium_init returns 1 when the library is already running, so only a negative result is a
// failure and repeated calls do no harm.
void start_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium won't start");
}

// The view borrows the array's memory and must not outlive it. The length is given because raw key
// bytes may contain zeros.
template <std::size_t N>
std::string_view as_text(const std::array<std::uint8_t, N>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), N};
}

std::array<std::uint8_t, 64> detached_signature(std::string_view message,
                                                const std::array<std::uint8_t, 64>& secret) {
  std::array<std::uint8_t, 64> signature{};
  // The length output may be null: an Ed25519 signature is 64 bytes whatever the message.
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret.data());
  return signature;
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  start_sodium();
  // The macro's length counts the terminating NUL: a 42-byte key line needs 56 characters and gets
  // 57.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

TestSigningKey::TestSigningKey() {
  start_sodium();
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(key_id_.data(), key_id_.size());
}

std::string TestSigningKey::public_key_file() const {
  const std::string line = "Ed" + std::string(as_text(key_id_)) + std::string(as_text(public_key_));
  return "untrusted comment: minisign public key of a test\n" + base64_encode(line) + "\n";
}

std::string TestSigningKey::public_key_base64() const {
  return base64_encode(public_key_file());
}

std::string TestSigningKey::sign(std::string_view bytes, std::string_view trusted_comment,
                                 bool prehashed) const {
  // Holds what gets signed: the bytes themselves, or their 64-byte BLAKE2b hash when prehashed.
  std::string message(bytes);
  if (prehashed) {
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr,
                       0);
    message = std::move(hash);
  }
  const auto signature = detached_signature(message, secret_key_);
  const std::string line = std::string(prehashed ? "ED" : "Ed") + std::string(as_text(key_id_)) +
                           std::string(as_text(signature));
  // The second signature covers the first one's raw bytes followed by the comment, so neither can
  // be exchanged alone.
  const auto global = detached_signature(
      std::string(as_text(signature)) + std::string(trusted_comment), secret_key_);
  return "untrusted comment: signature from a test key\n" + base64_encode(line) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" +
         base64_encode(as_text(global)) + "\n";
}

void TestSigningKey::save(const std::filesystem::path& folder) const {
  std::ofstream out(folder / "test-key.bin", std::ios::binary | std::ios::trunc);
  out << as_text(key_id_) << as_text(public_key_) << as_text(secret_key_);
  // Flushing here brings a failed open or write to light while it can still be thrown; the
  // stream's destructor would swallow it.
  if (!out.flush()) throw std::runtime_error("can't save the test key");
}

TestSigningKey TestSigningKey::load(const std::filesystem::path& folder) {
  start_sodium();
  const std::string bytes = read_whole(folder / "test-key.bin");
  // The tag picks the constructor that makes no new key pair, leaving zeros to be filled below.
  TestSigningKey key{Loaded{}};
  // Checked before the copies, which would otherwise read past the end of a short file.
  if (bytes.size() != 8 + 32 + 64) throw std::runtime_error("not a saved test key");
  std::copy_n(bytes.begin(), 8, key.key_id_.begin());
  std::copy_n(bytes.begin() + 8, 32, key.public_key_.begin());
  // The secret key starts at 40, after 8 bytes of id and 32 of public key.
  std::copy_n(bytes.begin() + 40, 64, key.secret_key_.begin());
  return key;
}

}  // namespace velmora::test
