#include "host/unavailable_answers.h"

#include "host/host_frame.h"
#include "ipc/wire/to_app.h"

namespace velmora::host {

ipc::ErrorReply unavailable_reply(std::uint32_t request_id) {
  return {request_id, std::string(app_unavailable_code), std::string(app_unavailable_text)};
}

void answer_unavailable(int browser_in, int browser_out) {
  while (true) {
    ipc::FrameRead frame = read_host_frame(browser_in);
    if (!frame || !*frame) return;
    auto request = ipc::read_to_app(**frame);
    if (!request) continue;
    const std::string reply = ipc::write_from_app(unavailable_reply(ipc::request_id(*request)));
    if (!write_host_frame(browser_out, reply)) return;
  }
}

}  // namespace velmora::host
