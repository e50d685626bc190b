#pragma once
// The bodies of the window's settings export and import. Export asks for a file with the save
// dialog (proposing "Velmora settings.json"), then writes a snapshot of the live settings
// there. Import asks for a file with the open dialog, reads it (settings_file.h), passes the
// record through apply_settings exactly like a change made in the window, and switches
// starting with the session on or off when the applied record changed it. A dialog closed
// without a choice changes nothing and answers none; a refused file leaves the settings, the
// store and the autostart entry as they were.
//
// Both block: for the dialog, the file and (import) the apply step. The command layer runs
// each on a task thread of its own; no Manager lock is held while a dialog is open or a file is
// read or written, and the settings snapshot is taken after the dialog has answered.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "manager/command_error.h"
#include "manager/manager.h"
#include "platform/file_dialogs.h"
#include "settings/settings.h"

namespace velmora {

// Turns starting with the session on or off (set_start_with_windows, platform/autostart.h).
using StartWithWindowsSwitch = std::function<void(bool on)>;

// The one file-type filter both dialogs offer: "Velmora settings", extension json.
FileTypeFilter settings_file_filter();

// The saved file's path as text; none when the dialog was closed.
std::expected<std::optional<std::string>, CommandError> export_settings(const Manager& manager,
                                                                        FileDialogs& dialogs);

// The settings as applied; none when the dialog was closed.
std::expected<std::optional<Settings>, CommandError> import_settings(
    const std::shared_ptr<Manager>& manager, FileDialogs& dialogs,
    const StartWithWindowsSwitch& start_with_windows);

// The same, switching the session's autostart entry for real.
std::expected<std::optional<Settings>, CommandError> import_settings(
    const std::shared_ptr<Manager>& manager, FileDialogs& dialogs);

}  // namespace velmora
