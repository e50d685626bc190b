#pragma once
// The main thread runs the window toolkit's loop; GTK and WebKit are touched there only. Any other
// thread hands work to it with run_on_main(), which never waits: the work runs later, in order,
// on the main thread (or never, once the loop has ended for good).

#include <functional>

namespace velmora {

void run_on_main(std::function<void()> work);

}  // namespace velmora
