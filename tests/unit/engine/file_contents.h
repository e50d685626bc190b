#pragma once
// The whole contents of a file, for the engine's tests; empty when it can't be read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::test {

inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace velmora::test
