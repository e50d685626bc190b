#pragma once
// Reading a small text file the user chose (a settings file, a list of links): the whole file
// as UTF-8 text when it holds at most `limit` bytes. At most one byte more than the limit is
// ever read, so a file that grew after its size was asked for, or one whose size the file
// system doesn't know, is still seen to be too big without being read whole; opening a pipe
// chosen by mistake does not wait for a writer. Blocking; no state; any thread.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view not_utf8_text = "stream did not contain valid UTF-8";

enum class TextFileFault : std::uint8_t { too_big, not_utf8, unreadable };

struct TextFileError {
  TextFileFault fault;
  // For `unreadable` the system's message ("No such file or directory"); `not_utf8_text` for
  // `not_utf8`; empty for `too_big`, whose sentence is the caller's.
  std::string message;
};

std::expected<std::string, TextFileError> read_text_file(const std::filesystem::path& path,
                                                         std::size_t limit);

}  // namespace velmora
