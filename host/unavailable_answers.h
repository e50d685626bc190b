#pragma once
// When the running program cannot be reached, the host answers the browser itself: every
// request that reads as one (ping and add included) gets an `error` reply with its id, the code
// "app_unavailable" and a sentence that asks the user to open the program. A frame that does not
// read gets no answer. Blocking, on the calling thread; no state.

#include <cstdint>
#include <string_view>

#include "ipc/wire/from_app.h"

namespace velmora::host {

inline constexpr std::string_view app_unavailable_code = "app_unavailable";
inline constexpr std::string_view app_unavailable_text =
    "Velmora isn't running. Open the Velmora app and try again.";

ipc::ErrorReply unavailable_reply(std::uint32_t request_id);

// Answers the requests read from `browser_in` on `browser_out` until the input ends, a read
// fails (a length over MAX_FRAME included) or a write fails.
void answer_unavailable(int browser_in, int browser_out);

}  // namespace velmora::host
