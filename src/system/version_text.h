#pragma once
// The operating-system text of the first program-log line of every run and of every problem
// report: the distribution's pretty name, then the kernel release in parentheses, as in
// "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)". Built anew on every call; no
// state; any thread.

#include <string>

#include "platform/os_version.h"

namespace velmora {

// Runs of white space collapse to one blank and none is left at either end.
std::string describe_windows_version(const OsVersionSource& source);
// The same with the facts of the running system.
std::string describe_windows_version();

}  // namespace velmora
