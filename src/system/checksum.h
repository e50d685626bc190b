#pragma once
// Checking a finished download against a checksum the user pasted. The pasted text (trimmed,
// lower-cased) must be hexadecimal, and its length chooses the algorithm: 32 MD5, 40 SHA1,
// 64 SHA256, 96 SHA384, 128 SHA512. The file's digest comes from the hash tool's answer
// (checksum_tool.h), read as that tool's output: its second line, every white space removed,
// lower-cased, hexadecimal only. Failures are one sentence for the window; nothing is logged
// and nothing is retried. Blocking (the whole file is read); any thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/writer.h"
#include "core/process.h"

namespace velmora {

struct ChecksumResult {
  std::string algorithm;  // "MD5", "SHA1", "SHA256", "SHA384" or "SHA512"
  std::string actual;     // the file's digest, lower-case hexadecimal
  bool matches = false;   // `actual` equals the normalised expected text byte for byte

  bool operator==(const ChecksumResult&) const = default;
};

// Trimmed of white space at both ends, then fully lower-cased.
std::string normalize_checksum(std::string_view expected);

// The algorithm for a normalised text, by its length in bytes; none for any other length and
// for a text that is not all hexadecimal digits.
std::optional<std::string_view> checksum_algorithm(std::string_view normalized);

// The digest in the hash tool's answer; the error is the sentence for an answer that holds
// none (a non-zero exit code, no second line, an empty or non-hexadecimal line).
std::expected<std::string, std::string> read_hash_tool_answer(const ProcessResult& answer);

// `file` is the download's file: empty when the download is gone or has no file yet.
std::expected<ChecksumResult, std::string> verify_checksum(const std::filesystem::path& file,
                                                           std::string_view expected);

// The reply {"algorithm", "actual", "matches"}, keys in this order.
void write_checksum_result(json::Writer& out, const ChecksumResult& result);

}  // namespace velmora
