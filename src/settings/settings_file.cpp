/*
 * Loads a settings record from a text file and saves one, turning each failure into a sentence for
 * the caller. Reading hands the size-limited text to the JSON reader; writing builds the JSON
 * first and then pushes its bytes through a file descriptor.
 */
#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/file_descriptor.h"
#include "core/system_message.h"
#include "core/text_file.h"
#include "settings/settings_json.h"

namespace velmora {

std::expected<Settings, std::string> read_settings_file(const std::filesystem::path& path) {
  auto text = read_text_file(path, settings_file_max_bytes);
  if (!text) {
    if (text.error().fault == TextFileFault::too_big) {
      return std::unexpected(std::string(settings_file_too_big));
    }
    return std::unexpected(std::move(text.error().message));
  }
  auto settings = read_settings(*text);
  // The JSON reader's own error detail is dropped here in favour of one general sentence.
  if (!settings) return std::unexpected(std::string(not_a_settings_file));
  return std::move(*settings);
}

std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     const Settings& settings) {
  // Built in full before open() empties the old file.
  const std::string text = write_settings_pretty(settings);
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return std::unexpected(system_message(errno));
  std::size_t written = 0;
  while (written < text.size()) {
    // write() may take fewer bytes than asked, so each round continues at the offset reached:
    // after 4096 of 5000 bytes, the next asks for 904.
    const ssize_t put = ::write(file.get(), text.data() + written, text.size() - written);
    if (put < 0) {
      // A signal interrupted the call before anything was written, so the same bytes are tried
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(system_message(errno));
    }
    written += static_cast<std::size_t>(put);
  }
  // Closed by hand because some file systems report a failed write only at close, and the
  // destructor could not pass that on.
  if (!file.close()) return std::unexpected(system_message(errno));
  return {};
}

}  // namespace velmora
