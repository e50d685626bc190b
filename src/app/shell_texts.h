#pragma once
// The texts the program shows outside its page — tray menu, tray tooltip, desktop notifications —
// in English and Arabic, looked up by key. The language is chosen afresh at every lookup: the
// `language` setting when it is exactly "ar" or "en", else the desktop's language (Arabic when its
// messages locale is Arabic), and English while no Manager is registered yet. An unknown key gives
// the empty text. The page has a text table of its own. Any thread.

#include <string_view>

#include "commands/app_states.h"

namespace velmora {

enum class ShellLanguage : std::uint8_t { english, arabic };

// `setting` is the `language` setting; `system_language` the desktop's language code ("ar", ...).
ShellLanguage choose_shell_language(std::string_view setting, std::string_view system_language);

std::string_view localize_text(ShellLanguage language, std::string_view key);

// With the language of the registered Manager's settings and the desktop.
std::string_view localize_text(const AppStates& states, std::string_view key);

}  // namespace velmora
