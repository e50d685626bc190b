// The browser's native-messaging stream as the host reads it when the program is not running:
// frames are read, requests answered, until the stream ends or a frame is refused. Every
// answer must be a frame the program's own reader takes.
#include "fuzz/fuzz_input.h"
#include "host/host_frame.h"
#include "host/unavailable_answers.h"
#include "ipc/wire/frame.h"
#include "ipc/wire/from_app.h"

namespace ipc = velmora::ipc;
using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::fuzz::MemoryFile browser_in(velmora::fuzz::as_text(data, size));
  const velmora::fuzz::MemoryFile browser_out("");
  velmora::host::answer_unavailable(browser_in.fd(), browser_out.fd());

  require(lseek(browser_out.fd(), 0, SEEK_SET) == 0, "lseek");
  while (true) {
    auto answer = velmora::host::read_host_frame(browser_out.fd());
    require(answer.has_value(), "the host writes whole frames");
    if (!*answer) break;
    auto reply = ipc::read_from_app(**answer);
    require(reply && std::holds_alternative<ipc::ErrorReply>(*reply),
            "the host answers with an error reply");
  }
  return 0;
}
