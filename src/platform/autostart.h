#pragma once
// Starting with the desktop session: an XDG autostart entry, velmora.desktop in the autostart
// folder of the config home, whose Exec line runs the program with --minimized. Writing
// replaces the entry as a whole (a new file renamed over the old), so a session that starts
// meanwhile never reads half an entry. No state; any thread.
//
// The switch behind the setting `startWithWindows`, set_start_with_windows, writes the entry
// when on and removes it when off. It is called only when the setting changes, never at
// start-up, so an entry the user removed elsewhere stays removed; it fails silently, as a switch
// nobody can act upon should.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace velmora {

// <config home>/autostart/velmora.desktop; none without a config home.
std::optional<std::filesystem::path> autostart_entry_path();

// The full path of the running program's executable; none when it cannot be found.
std::optional<std::filesystem::path> running_program_path();

// The entry's text for `program`: the path double-quoted and escaped as the Desktop Entry
// Exec key requires, then " --minimized". None for a path that an entry cannot hold (control
// characters, invalid UTF-8).
std::optional<std::string> autostart_entry_text(const std::filesystem::path& program);

// Writes the entry at `entry` (creating its folder) for `program`.
std::expected<void, std::string> write_autostart_entry(const std::filesystem::path& entry,
                                                       const std::filesystem::path& program);

// Removes the entry; a missing entry is no error.
void remove_autostart_entry(const std::filesystem::path& entry);

// On: writes this program's entry in the config home; off: removes it. Failures change nothing.
void set_start_with_windows(bool on);

}  // namespace velmora
