/*
 * Keeps a copy of two settings behind a mutex, so that one thread can replace them while others
 * read.
 */
#include "app/notice_settings.h"

#include "platform/system_language.h"

namespace velmora {

void NoticeSettings::take(const Settings& settings) {
  std::lock_guard lock(mutex_);
  notify_ = settings.notify;
  language_ = settings.language;
}

bool NoticeSettings::notify() const {
  std::lock_guard lock(mutex_);
  return notify_;
}

std::string_view NoticeSettings::text(std::string_view key) const {
  // The language is copied out so that the lock is not held while the system's language and the
  // text are looked up.
  std::string language;
  {
    std::lock_guard lock(mutex_);
    language = language_;
  }
  return localize_text(choose_shell_language(language, system_ui_language()), key);
}

}  // namespace velmora
