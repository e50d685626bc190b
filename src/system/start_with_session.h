#pragma once
// The start-with-the-session switch behind the setting `startWithWindows`: on writes the
// autostart entry that runs this program with --minimized, off removes it. Called only when
// the setting changes, never at start-up, so an entry the user removed elsewhere stays removed.
// Fails silently, as a switch nobody can act upon should. No state; any thread.

namespace velmora {

void set_start_with_windows(bool on);

}  // namespace velmora
