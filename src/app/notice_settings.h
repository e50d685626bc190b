#pragma once
// The settings a download's notification reads (`notify`, `language`), as the Manager's settings
// hook last gave them: the update callback runs under the downloads lock and so never reads the
// Manager itself. Any thread.

#include <mutex>
#include <string>
#include <string_view>

#include "app/shell_texts.h"
#include "settings/settings.h"

namespace velmora {

class NoticeSettings {
 public:
  // For ManagerSetup::settings_hook: called with the live settings, no Manager lock held.
  void take(const Settings& settings);

  bool notify() const;
  // A notification text in the language the settings and the desktop choose.
  std::string_view text(std::string_view key) const;

 private:
  mutable std::mutex mutex_;
  bool notify_ = Settings{}.notify;
  std::string language_ = Settings{}.language;
};

}  // namespace velmora
