/*
 * Reads minisign keys and signatures from text and checks files against them with libsodium. Text
 * passes through trim, lines_of and base64_decode into fixed-size fields; a parser that finds
 * something out of place returns none, which the public readers turn into a sentence.
 * verify_minisign_file then compares the key ids, checks the signature over the file, and last
 * checks the second signature, which binds the trusted comment to the first. Each public function
 * makes sure that libsodium has started before it does anything else.
 */
#include "system/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "core/system_message.h"
#include "core/unique_fd.h"

namespace velmora {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The blank at the end belongs to the prefix: the comment kept after it has to be exactly the
// bytes that were signed.
constexpr std::string_view trusted_prefix = "trusted comment: ";
// Two bytes of algorithm, eight of key id and the 32-byte public key: 42 bytes, or 56 base64
// characters. A signature line has 64 bytes in the last place, 74 in all.
constexpr std::size_t key_line_bytes = 2 + 8 + 32;
constexpr std::size_t signature_line_bytes = 2 + 8 + 64;

bool sodium_ready() {
  // The static is set once, even with several threads arriving together. sodium_init gives 1 when
  // the library was started before, so anything from 0 up is success.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// The non-empty lines, without their carriage returns.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // trim serves only to test for a blank line. The line is kept with its other blanks, since
    // those of a trusted comment are covered by a signature.
    if (!trim(line).empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> base64_decode(std::string_view text) {
  text = trim(text);
  // Decoded base64 is shorter than its text, so the text's size is room enough; the string is cut
  // to the real length afterwards.
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, sodium_base642bin stops at the first foreign character and still reports success,
  // so the last test is what refuses leftovers. No characters are set to be skipped, so a line
  // feed inside the text fails too.
  if (text.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  bytes.resize(length);
  return bytes;
}

// N comes from the target array and `from` is not measured, so the caller must have checked that
// it holds at least N bytes.
template <std::size_t N>
void copy_bytes(std::string_view from, std::array<std::uint8_t, N>& to) {
  std::memcpy(to.data(), from.data(), N);
}

std::optional<MinisignKey> key_from_line(std::string_view line) {
  auto bytes = base64_decode(line);
  // The size is settled before the fixed offsets below are used: bytes 0 and 1 are "Ed", 2 to 9
  // the key id, 10 to 41 the key.
  if (!bytes || bytes->size() != key_line_bytes || !bytes->starts_with("Ed")) return std::nullopt;
  MinisignKey key;
  copy_bytes(std::string_view(*bytes).substr(2, 8), key.key_id);
  copy_bytes(std::string_view(*bytes).substr(10, 32), key.public_key);
  return key;
}

std::optional<MinisignKey> key_from_file_text(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return std::nullopt;
  return key_from_line(lines[1]);
}

std::optional<MinisignSignature> signature_from_file_text(std::string_view text) {
  const auto lines = lines_of(text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The count is tested first, which keeps the indexes in range.
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
      !lines[2].starts_with(trusted_prefix)) {
    return std::nullopt;
  }
  auto line = base64_decode(lines[1]);
  auto global = base64_decode(lines[3]);
  if (!line || line->size() != signature_line_bytes || !global || global->size() != 64) {
    return std::nullopt;
  }
  MinisignSignature signature;
  const std::string_view algorithm = std::string_view(*line).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return std::nullopt;
  // "ED" means the signature covers a hash of the file, "Ed" the file's own bytes. signed_message
  // needs this flag to build the same message the signer used.
  signature.prehashed = algorithm == "ED";
  copy_bytes(std::string_view(*line).substr(2, 8), signature.key_id);
  copy_bytes(std::string_view(*line).substr(10, 64), signature.signature);
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_bytes(*global, signature.global_signature);
  return signature;
}

// The message the file's signature covers: its BLAKE2b-512 when prehashed, else its bytes.
std::expected<std::vector<unsigned char>, std::string> signed_message(
    const std::filesystem::path& file, bool prehashed) {
  UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return std::unexpected("The file can't be read: " + system_message(errno));
  crypto_generichash_state state;
  // A null key of length 0 asks for the plain, unkeyed hash. The output length, 64 bytes, goes
  // into the hash itself and must equal the one given to crypto_generichash_final.
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> whole;
  std::array<unsigned char, 1 << 16> block;
  while (true) {
    const ssize_t n = ::read(in.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected("The file can't be read: " + system_message(errno));
    if (n == 0) break;
    // A prehashed file is digested block by block; otherwise the whole file is gathered in memory,
    // because the verification takes its message in one piece.
    if (prehashed) {
      crypto_generichash_update(&state, block.data(), static_cast<std::size_t>(n));
    } else {
      whole.insert(whole.end(), block.begin(), block.begin() + n);
    }
  }
  if (!prehashed) return whole;
  std::vector<unsigned char> hash(crypto_generichash_BYTES_MAX);
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

}  // namespace

std::expected<MinisignKey, std::string> read_minisign_key(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("The signature library can't start."));
  text = trim(text);
  std::optional<MinisignKey> key;
  // A line feed left after trimming means the text of a key file. A single line is tried as the
  // bare key first, then as a whole key file wrapped in base64.
  if (text.find('\n') != std::string_view::npos) {
    key = key_from_file_text(text);
  } else if (!(key = key_from_line(text))) {
    if (auto file = base64_decode(text)) key = key_from_file_text(*file);
  }
  if (!key) return std::unexpected(std::string("That isn't a minisign public key."));
  return *key;
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("The signature library can't start."));
  text = trim(text);
  std::optional<MinisignSignature> signature;
  // The prefix tells the two forms apart for certain, as base64 has neither a blank nor a colon.
  if (text.starts_with(untrusted_prefix)) {
    signature = signature_from_file_text(text);
  } else if (auto file = base64_decode(text)) {
    signature = signature_from_file_text(*file);
  }
  if (!signature)
    return std::unexpected(std::string("The signature isn't in the minisign format."));
  return *signature;
}

std::expected<void, std::string> verify_minisign_file(const MinisignKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file) {
  if (!sodium_ready()) return std::unexpected(std::string("The signature library can't start."));
  // Comparing the ids first tells a wrong key from a changed file and spares reading the file. The
  // ids prove nothing by themselves; that is left to the checks below.
  if (signature.key_id != key.key_id) {
    return std::unexpected(std::string("The signature is from another key."));
  }
  auto message = signed_message(file, signature.prehashed);
  if (!message) return std::unexpected(message.error());
  // The message is the 64-byte hash or the whole file, as the flag chose, and 0 is the only result
  // that means a match.
  if (crypto_sign_verify_detached(signature.signature.data(), message->data(), message->size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string("The signature doesn't match the file."));
  }
  // The global signature covers the 64 signature bytes followed by the comment without its prefix,
  // in that order: a comment of 20 bytes makes a message of 84. A comment moved over from another
  // signature therefore fails here.
  std::vector<unsigned char> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string("The signature's trusted comment was altered."));
  }
  return {};
}

}  // namespace velmora
