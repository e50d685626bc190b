#include "host/relay.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <variant>

#include "core/unique_fd.h"
#include "host/host_frame.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/local_endpoint.h"

namespace velmora::host {
namespace {

// Set by the first direction to finish; relay_both waits for it.
class RelayEnd {
 public:
  void finish() {
    {
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    changed_.notify_all();
  }
  bool finished() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return finished_; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

using FrameCheck = bool (*)(std::string_view body);

bool passes_upward(std::string_view body) {
  auto request = ipc::read_to_app(body);
  return request && !std::holds_alternative<ipc::Add>(*request);
}

bool passes_downward(std::string_view body) {
  return ipc::read_from_app(body).has_value();
}

// One direction: frames from `from` that pass `check` go to `to`, unchanged, until the source
// ends or fails, a write fails, or the relay has ended meanwhile.
void carry(int from, int to, FrameCheck check, const RelayEnd& end) {
  while (true) {
    ipc::FrameRead frame = read_host_frame(from);
    if (!frame || !*frame || end.finished()) return;
    if (!check(**frame)) continue;
    if (!write_host_frame(to, **frame)) return;
  }
}

std::expected<UniqueFd, std::string> copy_of(int fd) {
  UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (!copy) return std::unexpected("Couldn't copy a stream: " + os_error_text(errno));
  return copy;
}

// Starts one direction on a thread of its own, over its own copies of `from` and `to`.
std::expected<void, std::string> start_direction(int from, int to, FrameCheck check,
                                                 const std::shared_ptr<RelayEnd>& end) {
  auto source = copy_of(from);
  if (!source) return std::unexpected(std::move(source.error()));
  auto target = copy_of(to);
  if (!target) return std::unexpected(std::move(target.error()));
  try {
    std::thread([source = std::move(*source), target = std::move(*target), check, end] {
      carry(source.get(), target.get(), check, *end);
      end->finish();
    }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string("Couldn't start a thread: ") + error.what());
  }
  return {};
}

}  // namespace

std::expected<void, std::string> relay_both(const RelayStreams& streams) {
  auto end = std::make_shared<RelayEnd>();
  auto started = start_direction(streams.browser_in, streams.pipe, passes_upward, end);
  if (started) started = start_direction(streams.pipe, streams.browser_out, passes_downward, end);
  if (started) end->wait();
  ::shutdown(streams.pipe, SHUT_RDWR);
  return started;
}

}  // namespace velmora::host
