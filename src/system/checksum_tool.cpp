#include "system/checksum_tool.h"

#include <fmt/format.h>

#include "system/digest.h"

namespace velmora {
namespace {

ProcessResult failure(int code, std::string_view reason) {
  return {
      ExitStatus{code, 0}, fmt::format("CertUtil: -hashfile command FAILED: {}\r\n", reason), {}};
}

// The path as the answer's first line shows it: a control character (a line feed above all)
// would break the answer's lines, so each one reads "?".
std::string echoed_path(const std::filesystem::path& file) {
  std::string text = file.string();
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return text;
}

}  // namespace

ProcessResult certutil_hashfile(const std::filesystem::path& file, std::string_view algorithm) {
  auto hex = file_digest_hex(algorithm, file);
  if (!hex) return failure(hex.error().error, hex.error().reason);
  return {ExitStatus{0, 0},
          fmt::format("{} hash of {}:\r\n{}\r\nCertUtil: -hashfile command completed "
                      "successfully.\r\n",
                      algorithm, echoed_path(file), *hex),
          {}};
}

}  // namespace velmora
