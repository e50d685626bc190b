#pragma once
// The language the user reads the desktop in, from the POSIX locale of messages: LC_ALL, else
// LC_MESSAGES, else LANG, whichever is set first and not empty. Only its language part counts
// ("ar" of "ar_EG.UTF-8"). Reads the environment afresh on every call; any thread (the
// environment must not be changed meanwhile, as for every reader of it).

#include <string>
#include <string_view>

namespace velmora {

// The language part of a locale name, lower-cased: the text before the first '_', '-', '.' or
// '@'. Empty for the C and POSIX locales and for an empty name.
std::string locale_language(std::string_view locale);

// locale_language of the messages locale; empty when none is set.
std::string system_ui_language();

}  // namespace velmora
