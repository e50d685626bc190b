/*
 * Builds a desktop entry for the running executable and puts it in place, or deletes it. The text
 * is made and checked before the disk is touched; it then goes to a temporary file, which is
 * synced and renamed over the entry. write_autostart_entry reports failures as sentences, which
 * set_start_with_windows drops.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "core/system_message.h"
#include "core/unicode.h"
#include "platform/folders.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// One write may take only part of the text, so the loop goes on with the rest. On failure errno is
// left for the caller to report.
bool writes_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The quoted Exec argument: inside double quotes the characters " ` $ \ take a backslash; the
// string-value escaping of the file then doubles every backslash, and a per cent sign is
// doubled so that it is not read as a field code.
std::string exec_argument(std::string_view path) {
  // Two passes, one for each layer of escaping: a$b first becomes a\$b, then a\\$b. A single
  // backslash in the path ends up as four.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    if (c == '%') escaped += '%';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::optional<fs::path> autostart_entry_path() {
  auto config = config_home();
  if (!config) return std::nullopt;
  return *config / "autostart" / "velmora.desktop";
}

std::optional<fs::path> running_program_path() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::string> autostart_entry_text(const fs::path& program) {
  const std::string& path = program.native();
  if (path.empty() || !unicode::is_valid_utf8(path)) return std::nullopt;
  for (unsigned char c : path) {
    // A line break would end the Exec line and turn the rest of the path into a line of its own.
    if (c < 0x20 || c == 0x7F) return std::nullopt;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Velmora\n"
         "Exec=" +
         exec_argument(path) + " --minimized\n";
}

std::expected<void, std::string> write_autostart_entry(const fs::path& entry,
                                                       const fs::path& program) {
  auto text = autostart_entry_text(program);
  if (!text) return std::unexpected("The program's path cannot be written into a start-up entry.");
  if (auto created = create_private_folder(entry.parent_path()); !created) {
    return std::unexpected(created.error());
  }
  // The same folder keeps the rename within one file system, where it replaces the entry in one
  // step. mkostemp writes the final name into this string, which rename and unlink then use.
  std::string temp = (entry.parent_path() / ".velmora.desktop.XXXXXX").native();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return std::unexpected("Couldn't write the start-up entry: " + system_message(errno) + ".");
  // mkostemp creates the file with mode 0600, hence the fchmod. The chain stops at the first
  // failure, so errno belongs to that step.
  bool written = ::fchmod(fd, 0644) == 0 && writes_all(fd, *text) && ::fsync(fd) == 0;
  int error = errno;
  // A failed close counts only when all went well before; otherwise the earlier error is the one
  // reported.
  if (::close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && ::rename(temp.c_str(), entry.c_str()) == 0) return {};
  // Still true here means that the rename failed; its errno is saved before unlink can change it.
  if (written) error = errno;
  ::unlink(temp.c_str());
  return std::unexpected("Couldn't write the start-up entry: " + system_message(error) + ".");
}

void remove_autostart_entry(const fs::path& entry) {
  std::error_code ignored;
  fs::remove(entry, ignored);
}

void set_start_with_windows(bool on) {
  auto entry = autostart_entry_path();
  if (!entry) return;
  if (!on) {
    remove_autostart_entry(*entry);
    return;
  }
  if (auto program = running_program_path()) (void)write_autostart_entry(*entry, *program);
}

}  // namespace velmora
