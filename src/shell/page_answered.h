#pragma once
// The moment the page got the answer to its first command: the page has started. Work of the
// start that needs no window (the outside tools' check) waits for it, so that it doesn't take
// the processor from the page's own start; the program's exit ends every such wait, since the
// exit waits for that work in turn. Process-wide, since the program has one page; any thread.

#include <chrono>

namespace velmora {

// Called for every answer the page gets; only the first one counts.
void mark_page_answered();

// Waits until the page has had an answer, the program ends its waits, or `limit` has passed;
// true when the page has had an answer.
bool wait_until_page_answered(std::chrono::milliseconds limit);

// The program is ending: waits for the page end now and from now on.
void stop_waiting_for_page();

}  // namespace velmora
