/*
 * Writes or removes the autostart entry; without a path for it, or for the running program when
 * switching on, nothing changes.
 */
#include "system/start_with_session.h"

#include "platform/autostart.h"

namespace velmora {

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
