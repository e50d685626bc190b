#pragma once
// The moment the page got the answer to its first command: the page has started. Work of the
// start that needs no window (the outside tools' check) waits for it, so that it doesn't take
// the processor from the page's own start. Process-wide, since the program has one page; any
// thread.

#include <chrono>

namespace velmora {

// Called for every answer the page gets; only the first one counts.
void mark_page_answered();

// Waits until the page has had an answer or `limit` has passed; true when it has.
bool wait_until_page_answered(std::chrono::milliseconds limit);

}  // namespace velmora
