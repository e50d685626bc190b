/*
 * Compares a file's digest with a text from the user, cheapest test first: the text is normalised,
 * its length picks the algorithm, the file is looked up, and only then is it hashed. The digest
 * arrives as printed tool output and is parsed here. A mismatch is an ordinary result with
 * `matches` false; the error side is kept for a text, file or answer that cannot be used.
 */
#include "system/checksum.h"

#include <algorithm>
#include <system_error>

#include "core/unicode.h"
#include "system/checksum_tool.h"

namespace velmora {
namespace {

constexpr std::string_view not_a_checksum =
    "That doesn't look like an MD5, SHA-1 or SHA-256 checksum.";
constexpr std::string_view no_file = "The file isn't there (yet).";
constexpr std::string_view unreadable = "Couldn't read the file's checksum.";

// Refuses "A" to "F", so a text has to be lower-cased before it is tested.
bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::string normalize_checksum(std::string_view expected) {
  return unicode::to_lower(unicode::trim_white_space(expected));
}

std::optional<std::string_view> checksum_algorithm(std::string_view normalized) {
  // all_of is true for an empty text, which then gets none from the length switch.
  if (!std::ranges::all_of(normalized, is_lower_hex)) return std::nullopt;
  switch (normalized.size()) {
    case 32:
      return "MD5";
    case 40:
      return "SHA1";
    case 64:
      return "SHA256";
    case 96:
      return "SHA384";
    case 128:
      return "SHA512";
    default:
      return std::nullopt;
  }
}

std::expected<std::string, std::string> read_hash_tool_answer(const ProcessResult& answer) {
  if (answer.status.code != 0) return std::unexpected(std::string(unreadable));
  const std::string out = unicode::decode_utf8_lossy(answer.out);
  const std::size_t first_end = out.find('\n');
  if (first_end == std::string::npos) return std::unexpected(std::string(unreadable));
  std::string_view second(out);
  second.remove_prefix(first_end + 1);
  // If no second line feed follows, find gives npos and substr keeps all that is left.
  second = second.substr(0, second.find('\n'));
  std::string joined;
  // Joining the words also accepts a digest printed in groups: "d4 1d 8c" reads as "d41d8c".
  for (std::string_view word : unicode::split_white_space(second))
    joined += word;
  std::string hash = unicode::to_lower(joined);
  // The emptiness test is needed beside all_of, which holds for an empty text.
  if (hash.empty() || !std::ranges::all_of(hash, is_lower_hex)) {
    return std::unexpected(std::string(unreadable));
  }
  return hash;
}

std::expected<ChecksumResult, std::string> verify_checksum(const std::filesystem::path& file,
                                                           std::string_view expected) {
  const std::string normalized = normalize_checksum(expected);
  auto algorithm = checksum_algorithm(normalized);
  if (!algorithm) return std::unexpected(std::string(not_a_checksum));
  std::error_code error;
  // With the error_code overload a path whose status cannot be read counts as no file instead of
  // throwing.
  if (file.empty() || !std::filesystem::is_regular_file(file, error)) {
    return std::unexpected(std::string(no_file));
  }
  auto actual = read_hash_tool_answer(certutil_hashfile(file, *algorithm));
  if (!actual) return std::unexpected(actual.error());
  // Both sides are lower-case hexadecimal by now, so plain equality is enough. It is worked out
  // before `actual` is moved from in the return.
  const bool matches = *actual == normalized;
  return ChecksumResult{std::string(*algorithm), std::move(*actual), matches};
}

void write_checksum_result(json::Writer& out, const ChecksumResult& result) {
  out.begin_object()
      .field("algorithm", result.algorithm)
      .field("actual", result.actual)
      .field("matches", result.matches)
      .end_object();
}

}  // namespace velmora
