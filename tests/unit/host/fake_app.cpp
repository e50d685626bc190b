// Stands in for the main program when velmora_host starts it. Driven by the environment it
// inherits from the host:
//   VELMORA_FAKE_APP_RECORD  a file that gets, once started, how it was started: "args=N",
//                            "session=1" when it leads a session of its own, the targets of
//                            its descriptors 0 to 2 ("stdin=/dev/null" ...), then "serving" once
//                            its socket listens, and "request=<body>" for each request it reads;
//   VELMORA_FAKE_APP_GATE    when set, the socket opens only once that file exists (the pipe
//                            opens late, as a program that starts slowly does);
//   VELMORA_FAKE_APP_SERVE   "no": it ends at once without opening its socket;
//   VELMORA_PIPE             the socket it serves.
// It takes one connection, answers each request (a ping with a pong, anything else with
// `opened`), and ends when that connection does.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <variant>

#include "ipc/wire/frame.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/local_endpoint.h"

namespace {

using namespace std::chrono_literals;

void record(const std::string& line) {
  const char* file = std::getenv("VELMORA_FAKE_APP_RECORD");
  if (file == nullptr) return;
  if (std::FILE* out = std::fopen(file, "a")) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
  }
}

std::string target_of(int fd) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error).string();
}

bool wait_for_gate() {
  const char* gate = std::getenv("VELMORA_FAKE_APP_GATE");
  if (gate == nullptr) return true;
  for (auto until = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(5ms)) {
    if (std::filesystem::exists(gate)) return true;
  }
  return false;
}

std::string answer(const velmora::ipc::ToApp& request) {
  const std::uint32_t id = velmora::ipc::request_id(request);
  if (std::holds_alternative<velmora::ipc::Ping>(request))
    return velmora::ipc::write_from_app(velmora::ipc::Pong{id, 1, "1.1.1", std::nullopt});
  return velmora::ipc::write_from_app(velmora::ipc::Opened{id});
}

}  // namespace

int main(int argc, char**) {
  record("args=" + std::to_string(argc - 1));
  record(std::string("session=") + (::getsid(0) == ::getpid() ? "1" : "0"));
  record("stdin=" + target_of(0));
  record("stdout=" + target_of(1));
  record("stderr=" + target_of(2));
  const char* serve = std::getenv("VELMORA_FAKE_APP_SERVE");
  const char* pipe = std::getenv("VELMORA_PIPE");
  if ((serve != nullptr && std::string(serve) == "no") || pipe == nullptr) return 0;
  if (!wait_for_gate()) return 1;

  const std::filesystem::path socket(pipe);
  auto listener = velmora::LocalListener::open({socket, socket.string() + ".lock"});
  if (!listener) {
    record("failed=" + listener.error());
    return 1;
  }
  const velmora::UniqueFd listening = listener->take_socket();
  record("serving");
  pollfd wanted{listening.get(), POLLIN, 0};
  if (::poll(&wanted, 1, 30'000) != 1) return 1;
  velmora::UniqueFd client(::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC));
  while (true) {
    auto frame = velmora::ipc::read_frame(client.get());
    if (!frame || !*frame) return 0;
    record("request=" + **frame);
    auto request = velmora::ipc::read_to_app(**frame);
    if (request && !velmora::ipc::write_frame(client.get(), answer(*request))) return 0;
  }
}
