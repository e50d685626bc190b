#pragma once
// The host's relay between the browser extension (the host's standard input and output) and the
// running program's pipe, once the pipe is connected. Two directions run at once, each a loop on
// a thread of its own:
//
//   upward    a frame from the browser goes to the pipe when it reads as a request (ToApp),
//             byte for byte as it came; an `add` request never does (only a second start of
//             the program may add links that way);
//   downward  a frame from the pipe goes to the browser when it reads as a reply (FromApp),
//             byte for byte, unasked status messages included.
//
// A frame that does not read is dropped without a word, and the relay goes on. A direction
// finishes when its source ends or fails (a length over MAX_FRAME included) or when its write
// fails. The first direction to finish ends the relay: the pipe is shut down at once, so the
// program sees the host go and nothing more reaches it, and relay_both returns. The other
// direction is abandoned where it stands, and a frame it was carrying is lost; when it was
// waiting on the browser's stream it stays blocked until that stream ends or the process exits,
// which the host does right away. Each direction works on copies of the descriptors it uses and
// closes them itself, so the caller may close its own as soon as relay_both has returned.
//
// The host keeps no log and writes nothing to standard error. SIGPIPE must be ignored, so that a
// browser that went away is a failed write and not the host's death.

#include <expected>
#include <string>

namespace velmora::host {

struct RelayStreams {
  int browser_in = 0;   // frames from the browser
  int browser_out = 1;  // frames to the browser
  int pipe = -1;        // the connected pipe, a blocking stream socket
};

// Returns once either direction has finished; the error when a direction's thread or its
// copies of the descriptors could not be made (nothing was relayed then).
std::expected<void, std::string> relay_both(const RelayStreams& streams);

}  // namespace velmora::host
