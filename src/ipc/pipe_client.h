#pragma once
// The client of a second start: hands the command line's work to the running instance over
// the pipe. One connection per call, one open attempt (a server that is busy or of another
// user counts as not listening), one request, and for send_pipe_request the first decodable
// reply that is not a status: frames that do not parse and status messages are passed over,
// and the reply's id is not compared with the request's. The wait for it starts once the
// request is written and lasts `answer_wait`. The connection is closed before the result is
// ready, whatever it is; nothing is retried.
//
// The work runs on the task runtime's event loop; the futures are for a thread that is not
// one of its threads (the start-up thread blocks on them).

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string_view>

#include "core/task_runtime.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/local_endpoint.h"

namespace velmora::ipc {

// What the start prints when the running instance took the request and never answered.
inline constexpr std::string_view no_answer_text =
    "Velmora is running but didn't answer. Update Velmora, or try again.";

struct ClientOutcome {
  enum class Kind : std::uint8_t {
    not_listening,  // the socket could not be opened
    reply,          // the answer, in `reply`
    no_answer,      // the send failed, the connection ended or failed, or the wait ran out
  };
  Kind kind = Kind::not_listening;
  std::optional<FromApp> reply;
};

struct ClientTimings {
  std::chrono::milliseconds answer_wait{120'000};
};

std::future<ClientOutcome> send_pipe_request(TaskRuntime& runtime,
                                             const std::filesystem::path& socket, ToApp request,
                                             ClientTimings timings = {});

// send_pipe_request to the program's own endpoint, waited for.
ClientOutcome send_to_running_instance(TaskRuntime& runtime, const ToApp& request);

// Sends `show` with id 0 and closes without reading: true when the whole frame was written.
std::future<bool> notify_running_instance(
    TaskRuntime& runtime, const std::filesystem::path& socket = default_local_endpoint().socket);

}  // namespace velmora::ipc
