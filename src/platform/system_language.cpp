/*
 * Reduces a locale name to its lower-case language and applies that to the first locale variable
 * that has a value.
 */
#include "platform/system_language.h"

#include <cstdlib>

#include "core/unicode.h"

namespace velmora {

std::string locale_language(std::string_view locale) {
  std::string language = unicode::ascii_lowercase(locale.substr(0, locale.find_first_of("_-.@")));
  if (language == "c" || language == "posix") return {};
  return language;
}

std::string system_ui_language() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first non-empty value settles it even when it yields no language: LC_ALL=C gives an
    // empty result although LANG=de_DE is set.
    if (value != nullptr && *value != '\0') return locale_language(value);
  }
  return {};
}

}  // namespace velmora
