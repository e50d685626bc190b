#pragma once
// run_app: the whole of the program. Phase one reads the command line and, when another Velmora
// already runs, hands it the link (or asks it to show its window) and ends with the exit code the
// exchange earned: 0 done, 1 refused or no usable answer, 2 wrong arguments. Only when nobody is
// listening does phase two start this program: the crash hook, the configuration (built on a
// thread with an 8 MiB stack), the window toolkit, set-up on the loop's first turn, and the loop
// until the program quits. A failure to build ends the process with 101, as does a set-up that
// fails ("Failed to setup app: " and the reason, recorded as a crash for the next start to find).
// Main thread only; call once.

#include <span>
#include <string_view>

namespace velmora {

// `args` is the process's whole argument list, the program path first.
int run_app(std::span<const std::string_view> args);

}  // namespace velmora
