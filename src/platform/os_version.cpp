/*
 * Gathers two independent facts: the system's name, parsed from the os-release text, and the
 * kernel's release from uname(). A file that can't be opened reads as empty text, which leads
 * first to the second path and then to the default name.
 */
#include "platform/os_version.h"

#include <sys/utsname.h>

#include <fstream>
#include <optional>
#include <sstream>

namespace velmora {
namespace {

constexpr std::string_view default_pretty_name = "Linux";

std::string unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    return std::string(value.substr(1, value.size() - 2));
  }
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash is dropped and the next character kept, so a\"b comes out as a"b; a lone
    // backslash at the end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text.push_back(value[i]);
  }
  return text;
}

std::string read_file(const char* path) {
  std::ifstream in(path);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string parse_os_release_pretty_name(std::string_view text) {
  constexpr std::string_view key = "PRETTY_NAME=";
  std::optional<std::string> found;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Trailing blanks go first, or unquote wouldn't see the closing quote at the end.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.remove_suffix(1);
    // A later assignment replaces an earlier one, as in a shell.
    if (line.starts_with(key)) found = unquote(line.substr(key.size()));
  }
  return found && !found->empty() ? *found : std::string(default_pretty_name);
}

OsVersionFacts SystemOsVersionSource::read() const {
  std::string os_release = read_file("/etc/os-release");
  if (os_release.empty()) os_release = read_file("/usr/lib/os-release");
  OsVersionFacts facts{parse_os_release_pretty_name(os_release), {}};
  utsname names{};
  if (::uname(&names) == 0) facts.kernel_release = names.release;
  return facts;
}

}  // namespace velmora
