// A checksum the user pasted and the hash tool's answer for the file: the algorithm follows
// from the pasted text's length alone, and a digest read from an answer is lower-case
// hexadecimal. The input's first line is the pasted text, the rest the tool's output.
#include "fuzz/fuzz_input.h"
#include "system/checksum.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pasted, output] = velmora::fuzz::split_first_line(velmora::fuzz::as_text(data, size));
  const std::string normalized = velmora::normalize_checksum(pasted);
  if (auto algorithm = velmora::checksum_algorithm(normalized)) {
    const std::size_t length = normalized.size();
    require(length == 32 || length == 40 || length == 64 || length == 96 || length == 128,
            "an algorithm only for a digest's length");
  }
  velmora::ProcessResult answer;
  answer.status.code = 0;
  answer.out = std::string(output);
  if (auto digest = velmora::read_hash_tool_answer(answer)) {
    require(digest->find_first_not_of("0123456789abcdef") == std::string::npos,
            "a digest is lower-case hexadecimal");
  } else {
    require(!digest.error().empty(), "a refused answer says why");
  }
  return 0;
}
