/*
 * Joins the distribution name and kernel release, then splits the text into words and rejoins them
 * with single blanks, so an empty name leaves no leading blank.
 */
#include "system/version_text.h"

#include "core/unicode.h"

namespace velmora {

std::string describe_windows_version(const OsVersionSource& source) {
  OsVersionFacts facts = source.read();
  std::string joined = facts.pretty_name + " (kernel " + facts.kernel_release + ")";
  std::string text;
  for (std::string_view word : unicode::split_white_space(joined)) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

std::string describe_windows_version() {
  return describe_windows_version(SystemOsVersionSource());
}

}  // namespace velmora
