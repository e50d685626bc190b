/*
 * Reads a whole file into memory under a byte limit, checking first the reported size, then the
 * count of bytes really read, then their encoding; the first check to fail decides the error.
 */
#include "core/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/system_message.h"
#include "core/unicode.h"

namespace velmora {
namespace {

TextFileError unreadable(int error) {
  return TextFileError{TextFileFault::unreadable, system_message(error)};
}

}  // namespace

std::expected<std::string, TextFileError> read_text_file(const std::filesystem::path& path,
                                                         std::size_t limit) {
  std::error_code size_error;
  const std::uintmax_t size = std::filesystem::file_size(path, size_error);
  // A failed size query is not an error here: open and read then decide, and their errno supplies
  // the message.
  if (!size_error && size > limit)
    return std::unexpected(TextFileError{TextFileFault::too_big, {}});

  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(unreadable(errno));
  // The spare byte tells a full file from one too big: with a limit of 10, getting 11 bytes proves
  // the excess.
  std::string text(limit + 1, '\0');
  std::size_t got_total = 0;
  while (got_total < text.size()) {
    const ssize_t got = ::read(file.get(), text.data() + got_total, text.size() - got_total);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(unreadable(errno));
    }
    got_total += static_cast<std::size_t>(got);
  }
  text.resize(got_total);
  if (text.size() > limit) return std::unexpected(TextFileError{TextFileFault::too_big, {}});
  if (!unicode::is_valid_utf8(text)) {
    return std::unexpected(TextFileError{TextFileFault::not_utf8, std::string(not_utf8_text)});
  }
  return text;
}

}  // namespace velmora
