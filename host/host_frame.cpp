/*
 * Passes both calls straight to the pipe's frame code, writing without its length check.
 */
#include "host/host_frame.h"

namespace velmora::host {

ipc::FrameRead read_host_frame(int fd) {
  return ipc::read_frame(fd);
}

ipc::FrameWrite write_host_frame(int fd, std::string_view body) {
  return ipc::write_frame_unchecked(fd, body);
}

}  // namespace velmora::host
