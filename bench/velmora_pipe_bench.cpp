// The pipe under load: requests per second and reply times on one connection and on 64, for
// `ping` (no work behind it) and `probe` of a link whose server answers from memory at once,
// the process's resident memory at the end of each run, and how long a connection's answers
// wait while another connection sends the largest frames. The server is the program's own
// (serve_pipe around a Manager on a store in a temporary folder); the clients are plain
// blocking sockets in this process, each keeping `window` requests in flight.
//
//   velmora-pipe-bench [--seconds N]    (default 3 per run)

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/guarded_task.h"
#include "engine/segmented_engine.h"
#include "ipc/pipe_server.h"
#include "ipc/wire/frame.h"
#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"
#include "platform/descriptor_limit.h"
#include "platform/memory_secret_store.h"

namespace {

using namespace velmora;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// With 64 connections this puts up to 512 requests in flight at once.
constexpr std::size_t window = 8;

// Skips the six characters of "VmRSS:"; stod passes over the blanks and stops at the unit, so
// 20480 kB gives 20.0. The figure covers server and clients together, as they share this process.
// Gives 0 when the line isn't found.
double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// Answers every request on 127.0.0.1 with a small file, as a server with it in memory would.
class MemoryFileServer {
 public:
  MemoryFileServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 1024);
    // The address left the port at 0, so bind picked a free one; it is read back here for link().
    socklen_t size = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The loop never returns, so the thread is detached and runs until the process exits. It
    // captures the descriptor by value and so doesn't depend on this object.
    std::thread([fd = fd_] {
      for (;;) {
        const int client = ::accept(fd, nullptr, nullptr);
        if (client < 0) continue;
        std::thread([client] { serve(client); }).detach();
      }
    }).detach();
  }
  std::string link() const { return "http://127.0.0.1:" + std::to_string(port_) + "/report.bin"; }

 private:
  // Reads up to the blank line that ends the request's head and looks at nothing in it: every path
  // gets the same answer. One request per connection, as the header announces with Connection:
  // close.
  static void serve(int client) {
    // Content-Length must stay equal to the size of the body built below, or the client would wait
    // for missing bytes or cut the body short.
    static const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 65536\r\n"
        "Accept-Ranges: bytes\r\nConnection: close\r\n\r\n";
    char head[8192];
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(client, head, sizeof head);
      if (n <= 0) break;
      request.append(head, static_cast<std::size_t>(n));
    }
    (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    const std::string body(65536, 'v');
    (void)::send(client, body.data(), body.size(), MSG_NOSIGNAL);
    ::close(client);
  }
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// The caller owns the returned descriptor and closes it. O_NONBLOCK is cleared because drive waits
// inside read_frame for the next reply. A failed connection ends the whole benchmark, since
// figures from fewer clients would not fit their row.
int connect_to(const fs::path& socket) {
  auto fd = connect_local_endpoint(socket);
  if (!fd) {
    std::fprintf(stderr, "%s\n", fd.error().c_str());
    std::exit(1);
  }
  const int raw = fd->release();
  ::fcntl(raw, F_SETFL, ::fcntl(raw, F_GETFL) & ~O_NONBLOCK);
  return raw;
}

// The reply times include refused requests as well as answered ones, so reply_ms has answered +
// refused entries.
struct RunFigures {
  std::size_t answered = 0;
  std::size_t refused = 0;
  std::vector<double> reply_ms;
};

// One connection: keeps `window` requests in flight until `end`, then waits for the rest.
void drive(const fs::path& socket, const std::function<ipc::ToApp(std::uint32_t)>& request,
           Clock::time_point end, RunFigures& figures, std::mutex& mutex) {
  const int fd = connect_to(socket);
  // Requests in flight, by id, with the time each was sent. Its size is what holds the window.
  std::map<std::uint32_t, Clock::time_point> sent;
  std::uint32_t next_id = 1;
  RunFigures mine;
  // The clock is read before the write, so time spent blocked in a full pipe counts towards the
  // reply time.
  auto send_one = [&] {
    sent[next_id] = Clock::now();
    (void)ipc::write_frame(fd, ipc::write_to_app(request(next_id)));
    ++next_id;
  };
  while (sent.size() < window)
    send_one();
  while (!sent.empty()) {
    ipc::FrameRead frame = ipc::read_frame(fd);
    // When the stream fails or ends, the requests still in flight are left out of the figures.
    if (!frame || !*frame) break;
    auto reply = ipc::read_from_app(**frame);
    // A status message answers no request, so it neither frees a place in the window nor triggers
    // a new send.
    if (!reply || std::holds_alternative<ipc::Status>(*reply)) continue;
    const std::uint32_t id = std::visit(
        [](const auto& r) -> std::uint32_t {
          // Replies without an id count as 0, which matches nothing in sent because ids start at
          // 1; the lookup below then drops them.
          if constexpr (requires { r.id; }) return r.id;
          return 0;
        },
        *reply);
    auto at = sent.find(id);
    if (at == sent.end()) continue;
    mine.reply_ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - at->second).count());
    sent.erase(at);
    if (std::holds_alternative<ipc::ErrorReply>(*reply))
      ++mine.refused;
    else
      ++mine.answered;
    // Each reply is replaced by one new request until the end time. After that sent only shrinks,
    // which is what ends the loop.
    if (Clock::now() < end) send_one();
  }
  ::close(fd);
  // Figures are gathered locally and merged once here, so the clients don't contend for the lock
  // while they are being timed.
  std::lock_guard lock(mutex);
  figures.answered += mine.answered;
  figures.refused += mine.refused;
  figures.reply_ms.insert(figures.reply_ms.end(), mine.reply_ms.begin(), mine.reply_ms.end());
}

// Takes a copy because it sorts. The index is share times the count, capped at the last entry: of
// 100 values, 0.5 picks index 50, and 1.0 would be index 100 but becomes 99, the longest. Gives 0
// for no values.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(share * values.size()))];
}

void run(const char* name, const fs::path& socket, std::size_t connections,
         const std::function<ipc::ToApp(std::uint32_t)>& request, std::chrono::seconds length) {
  RunFigures figures;
  std::mutex mutex;
  const auto start = Clock::now();
  std::vector<std::thread> clients;
  // The threads capture locals of this function by reference, so they must all be joined before it
  // returns.
  for (std::size_t i = 0; i < connections; ++i)
    clients.emplace_back([&] { drive(socket, request, start + length, figures, mutex); });
  for (std::thread& client : clients)
    client.join();
  // Measured after the joins rather than taken from length, because replies that arrive after the
  // end time are counted too.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("| %-5s | %3zu | %9.0f | %7.2f | %7.2f | %5zu | %6.1f |\n", name, connections,
              static_cast<double>(figures.answered + figures.refused) / seconds,
              percentile(figures.reply_ms, 0.5), percentile(figures.reply_ms, 0.99),
              figures.refused, resident_mib());
  std::fflush(stdout);
}

// Ping reply times on one connection while another sends 1 MiB frames of `[0,0,…]`.
void large_frames(const fs::path& socket) {
  std::atomic<bool> done = false;
  std::thread sender([&] {
    const int fd = connect_to(socket);
    // Grows by two characters at a time while staying below the limit, then turns the last comma
    // into the closing bracket. With a limit of 10 it would stop at nine characters, [0,0,0,0].
    std::string body = "[";
    while (body.size() + 2 < ipc::MAX_FRAME)
      body += "0,";
    body.back() = ']';
    // Stops after 40 frames, or sooner once the pings are finished; done is looked at between
    // frames, not during a write.
    for (int i = 0; i < 40 && !done; ++i)
      (void)ipc::write_frame(fd, body);
    ::close(fd);
  });
  RunFigures figures;
  std::mutex mutex;
  // Gives the sender time to connect and start before the first ping is timed.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  drive(
      socket,
      [](std::uint32_t id) {
        return ipc::ToApp{ipc::Ping{id, 1}};
      },
      Clock::now() + std::chrono::seconds(2), figures, mutex);
  done = true;
  sender.join();
  std::printf(
      "\nPing replies on one connection while another sends 1 MiB frames of [0,0,...]: "
      "p50 %.2f ms, p99 %.2f ms, longest %.2f ms (%zu pings); resident %.1f MiB\n",
      percentile(figures.reply_ms, 0.5), percentile(figures.reply_ms, 0.99),
      percentile(figures.reply_ms, 1.0), figures.answered, resident_mib());
}

}  // namespace

int main(int argc, char** argv) {
  std::chrono::seconds length{3};
  // A --seconds without a value after it is passed over and leaves the default.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string_view(argv[i]) == "--seconds")
      length = std::chrono::seconds(std::atoi(argv[i + 1]));
  // Both ends of the pipe connections and of the probes' HTTP connections are open in this one
  // process, so the 64-connection runs need many descriptors.
  raise_descriptor_limit();
  // The process id keeps the folders of benchmarks running at the same time apart.
  const fs::path folder =
      fs::temp_directory_path() / ("velmora-pipe-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder / "run");
  fs::permissions(folder / "run", fs::perms::owner_all);

  auto runtime = make_guarded_runtime(2);
  auto store = Store::open(folder);
  if (!store) {
    std::fprintf(stderr, "%s\n", store.error().c_str());
    return 1;
  }
  auto updates = ipc::UpdateBroadcast::create();
  ManagerSetup setup;
  setup.store = std::move(*store);
  setup.default_folder = folder;
  setup.ytdlp_cache_dir = folder / "cache";
  setup.runtime = runtime;
  setup.http_engine = std::make_shared<SegmentedHttpEngine>();
  setup.secret_store = std::make_shared<MemorySecretStore>();
  // The callback holds its own reference to the broadcast, which therefore lives as long as the
  // callback does.
  setup.update_callback = [updates](const DownloadInfo& info) { updates->publish(info); };
  auto context = std::make_shared<ipc::PipeContext>();
  context->manager = Manager::create(std::move(setup));
  context->updates = updates;
  const LocalEndpoint endpoint = local_endpoint_in(folder / "run");
  // Must come before the first run, as connect_to exits the process when nobody serves the socket.
  if (!ipc::serve_pipe(*runtime, context, endpoint)) return 1;

  MemoryFileServer files;
  const std::string link = files.link();
  std::printf(
      "Pipe benchmark, %u cores, load %s, %lld s per run, %zu requests in flight per "
      "connection\n\n",
      std::thread::hardware_concurrency(),
      [] {
        // The first three fields are the load averages, read before the runs add load of their
        // own.
        std::ifstream load("/proc/loadavg");
        std::string a, b, c;
        load >> a >> b >> c;
        return a + " " + b + " " + c;
      }()
          .c_str(),
      static_cast<long long>(length.count()), window);
  std::printf(
      "| request | connections | requests/s | p50 ms | p99 ms | refused | resident MiB |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
  auto ping = [](std::uint32_t id) { return ipc::ToApp{ipc::Ping{id, 1}}; };
  auto probe = [&](std::uint32_t id) { return ipc::ToApp{ipc::Probe{id, link, "", {}}}; };
  for (std::size_t connections : {1, 64})
    run("ping", endpoint.socket, connections, ping, length);
  for (std::size_t connections : {1, 64})
    run("probe", endpoint.socket, connections, probe, length);
  large_frames(endpoint.socket);

  std::fflush(stdout);
  updates->close();
  std::error_code ignored;
  fs::remove_all(folder, ignored);
  // Leaves without running destructors, since the file server's accept thread is still looping.
  // Standard output is flushed above because _Exit need not do it.
  std::_Exit(0);
}
