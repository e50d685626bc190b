/*
 * Runs the pipe server inside the test process and talks to it over its real socket, often with
 * several clients at once. A request goes from a client's frame through the server to the Manager
 * or a hook, and replies come back on the same connection; the tests compare replies, recorded
 * hook calls, captured log lines and files on disk. Nothing is served before start_server, which a
 * test calls itself, so it can first lower a limit or leave a dead socket behind. As server and
 * clients share one process, a descriptor limit set for one holds for the other.
 */
#include "ipc/pipe_server.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <thread>

#include "core/guarded_task.h"
#include "core/log.h"
#include "core/process.h"
#include "ipc/console_reply.h"
#include "ipc/pipe_client.h"
#include "ipc/request_handling.h"
#include "other_user.h"
#include "pipe_fixture.h"
#include "pipe_test_client.h"
#include "platform/descriptor_limit.h"
#include "print_records.h"
#include "support/log_capture.h"
#include "unit/engine/file_contents.h"

namespace velmora::ipc {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class PipeServerTest : public test::PipeFixture {
 protected:
  // The capture starts after the fixture, so lines logged while the Manager starts are not among
  // those a test counts.
  void SetUp() override {
    PipeFixture::SetUp();
    log_.emplace();
  }

  // The order matters: held probes are released and the broadcast is closed before the runtime
  // that carries the request tasks is dropped, and the log capture and the Manager are still there
  // at that moment.
  void TearDown() override {
    release_media();
    broadcast->close();
    runtime_.reset();
    log_.reset();
    PipeFixture::TearDown();
  }

  // `start_thread` starts the request tasks' threads (empty: as the program does).
  void start_server(ThreadStarter start_thread = {}) {
    if (!runtime_) {
      runtime_ = std::make_shared<TaskRuntime>(
          [](const std::function<void()>& task) { return run_guarded(task); }, 2,
          std::move(start_thread));
    }
    ASSERT_TRUE(serve_pipe(*runtime_, context, endpoint));
  }

  test::PipeTestClient connect() const { return test::PipeTestClient(endpoint.socket); }

  // Lowers the soft descriptor limit to `spare` above the highest descriptor open now; returns the
  // limit as it was, to be put back.
  static rlimit limit_descriptors(int spare) {
    rlimit saved{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit low = saved;
    // The limit is one more than the highest descriptor allowed: with 20 as the highest open and
    // 64 to spare it becomes 84, and 83 is the last that can be opened. Only the soft limit
    // changes, so it can be raised again.
    low.rlim_cur = static_cast<rlim_t>(highest + spare);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    return saved;
  }

  std::vector<std::string> log_lines() const { return log_->texts(); }

  bool wait_log(std::string_view start) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
      for (const std::string& line : log_lines())
        if (line.starts_with(start)) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
  }

  // A ping and its pong: the connection is still served.
  static void expect_served(const test::PipeTestClient& client, std::uint32_t id) {
    client.send(Ping{id, 1});
    EXPECT_EQ(client.next_as<Pong>().id, id);
  }

  // The frames of one download on `client`, until its status says done.
  struct DownloadRun {
    Started started;
    std::vector<Status> statuses;
  };
  // The Download names its probe by the id from the Formats reply, so the probe has to be answered
  // first. Replies of other kinds are passed over while the statuses are collected.
  static DownloadRun run_download(const test::PipeTestClient& client, const std::string& link,
                                  const std::vector<Cookie>& cookies) {
    client.send(Probe{1, link, "http://127.0.0.1/page", cookies});
    const Formats formats = client.next_as<Formats>();
    client.send(Download{2, formats.probe_id, "file", std::nullopt, false});
    DownloadRun run;
    for (;;) {
      auto reply = client.next();
      if (!reply) {
        // ASSERT macros leave with a plain return, which a function with a result cannot do; the
        // run so far goes back to the caller instead.
        ADD_FAILURE() << "the connection ended";
        return run;
      }
      if (auto* started = std::get_if<Started>(&*reply)) run.started = *started;
      if (auto* status = std::get_if<Status>(&*reply)) {
        run.statuses.push_back(*status);
        if (status->state == "done" || status->state == "error") return run;
      }
    }
  }

  test::TempFolder endpoint_folder;
  LocalEndpoint endpoint = local_endpoint_in(endpoint_folder.path());

 private:
  std::optional<test::LogCapture> log_;
  std::shared_ptr<TaskRuntime> runtime_;
};

TEST_F(PipeServerTest, DownloadsOfTwoConnectionsArriveWholeAndEachHearsOnlyItsOwnStatus) {
  start_server();
  const std::vector<Cookie> cookies = {{"sid", "42", "127.0.0.1", "/", false, std::nullopt}};
  const std::size_t sizes[] = {300'000, 70'000};
  std::vector<std::future<DownloadRun>> runs;
  for (std::size_t size : sizes) {
    // The size is copied because the loop variable may be gone before the task reads it. What is
    // captured by reference outlives the futures, which wait for their tasks when destroyed.
    runs.push_back(std::async(std::launch::async, [&, size] {
      test::PipeTestClient client = connect();
      return run_download(client, server.url("/file?size=" + std::to_string(size)), cookies);
    }));
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const DownloadRun run = runs[i].get();
    const std::uint64_t id = run.started.download_id;
    ASSERT_NE(id, 0u);
    ASSERT_FALSE(run.statuses.empty());
    for (const Status& status : run.statuses) {
      EXPECT_EQ(status.download_id, id);
      if (status.progress) {
        EXPECT_LE(*status.progress, 1.0);
      }
    }
    // Watched before it was announced: not even the first change is lost.
    EXPECT_EQ(run.statuses.front().state, "queued");
    EXPECT_EQ(run.statuses.back().state, "done");
    const DownloadInfo info = manager->get_download_info(id).value();
    ASSERT_TRUE(info.file.has_value());
    EXPECT_EQ(test::read_all(*info.file), test::file_body(0, sizes[i]));
  }
  const auto requests = server.requests();
  ASSERT_FALSE(requests.empty());
  // Covers the probe and the download alike: the cookie given with the probe has to go with each
  // request to the site, although the Download message carries none.
  for (const auto& request : requests) {
    EXPECT_EQ(request.header("Cookie"), "sid=42") << request.target;
  }
}

TEST_F(PipeServerTest, BadFramesGetNoReplyAndOnlyAFrameTheStreamCannotCarryEndsTheConnection) {
  start_server();
  test::PipeTestClient bystander = connect();
  // A client that connects and goes at once is no trouble.
  connect().close();

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case dropped[] = {
      {"empty body", test::raw_frame("")},
      {"malformed JSON", test::raw_frame(R"({"type":"show",)")},
      {"unknown request", test::raw_frame(R"({"type":"pong","id":1})")},
      {"invalid UTF-8", test::raw_frame("{\"type\":\"show\",\"id\":1,\"x\":\"\xff\"}")},
      {"white space only", test::raw_frame(" \n")},
  };
  test::PipeTestClient client = connect();
  std::uint32_t id = 0;
  for (const Case& c : dropped) {
    SCOPED_TRACE(c.what);
    client.send_raw(c.bytes);
    // The ping follows on the same connection. Had the bad frame been answered, that answer would
    // be read here in the pong's place.
    expect_served(client, ++id);
  }

  // The first length is 1,048,577, one over the limit. The second frame announces 10 bytes and
  // brings 2, so it is cut short only once the client ends its side.
  const Case fatal[] = {
      {"length over the limit", std::string("\x01\0\x10\0", 4) + "{}"},
      {"body cut short", std::string("\x0a\0\0\0{}", 6)},
  };
  for (const Case& c : fatal) {
    SCOPED_TRACE(c.what);
    test::PipeTestClient doomed = connect();
    doomed.send_raw(c.bytes);
    doomed.end_requests();
    EXPECT_TRUE(doomed.closed_without_reply());
    expect_served(bystander, ++id);
  }
  EXPECT_THAT(log_lines(), ::testing::IsEmpty());
}

TEST_F(PipeServerTest, AFloodOfRequestsIsAnsweredInFullWhileOthersAreServed) {
  start_server();
  test::PipeTestClient flood = connect();
  test::PipeTestClient other = connect();
  constexpr std::uint32_t count = 2000;
  // Written from a thread of its own while this one reads the replies: a client that only writes
  // is stopped once the server holds as many unread replies as it allows.
  auto writer = std::async(std::launch::async, [&] {
    std::string bytes;
    for (std::uint32_t id = 1; id <= count; ++id)
      bytes += test::raw_frame(write_to_app(Ping{id, 1}));
    flood.send_raw(bytes);
  });
  expect_served(other, 1);
  // The order of the replies is left open. 2,000 distinct ids with 2,000 as the highest mean that
  // none was lost or answered twice.
  std::set<std::uint32_t> answered;
  for (std::uint32_t i = 0; i < count; ++i)
    answered.insert(flood.next_as<Pong>().id);
  writer.get();
  EXPECT_EQ(answered.size(), count);
  EXPECT_EQ(*answered.rbegin(), count);
}

TEST_F(PipeServerTest, RepliesGoOutAsRequestsFinishAndInFlightOnesOutliveTheReadingLoop) {
  start_server();
  test::PipeTestClient client = connect();
  client.send(Probe{1, server.url("/file?type=text/html&media=hold"), "", {}});
  // Makes sure that the probe is in progress, so the pong read next has overtaken it.
  ASSERT_TRUE(wait_media_probes(1));
  client.send(Ping{2, 1});
  EXPECT_EQ(client.next_as<Pong>().id, 2u);

  // A frame over the limit ends the reading; the probe's reply is still written.
  client.send_raw(std::string("\x01\0\x10\0", 4));
  release_media();
  EXPECT_EQ(client.next_as<Formats>().id, 1u);
  EXPECT_EQ(client.next(), std::nullopt);
}

TEST_F(PipeServerTest,
       AReplyThatCannotBeWrittenClosesOnlyItsConnectionAndIsLoggedUnlessThePeerWent) {
  start_server();
  {
    // The client goes in the middle of a reply larger than the socket's buffers: its own
    // business, no error of the program's.
    list_size = 900;
    test::PipeTestClient client = connect();
    client.send(Probe{1, server.url("/file?type=text/html&media=list"), "", {}});
    char head[4];
    // The four length bytes prove that the server has begun to write, so the close below falls
    // inside the reply.
    ASSERT_EQ(::recv(client.fd(), head, sizeof head, MSG_WAITALL), 4);
    client.close();
  }
  {
    // A reply over the frame limit is never written; the connection is closed.
    list_size = 1100;
    // 1,100 titles of 1,000 bytes make 1,100,000 bytes, over the limit of 1,048,576; the 900
    // titles above stay below it.
    test::PipeTestClient client = connect();
    client.send(Probe{2, server.url("/file?type=text/html&media=list"), "", {}});
    EXPECT_EQ(client.next(), std::nullopt);
  }
  expect_served(connect(), 3);
  // One line only, from the reply that was too large; the client that left adds none.
  EXPECT_THAT(log_lines(),
              ElementsAre(std::string(reply_not_written_prefix) + "message too large"));
}

TEST_F(PipeServerTest, AnotherUsersProcessCannotReachTheSocketAndIsClosedEvenThroughAHole) {
  start_server();
  const sockaddr_un address = test::unix_address(endpoint.socket);
  const std::string ping = test::raw_frame(write_to_app(Ping{1, 1}));
  // 0: connected and closed without a reply; 1: answered; 2: could not connect.
  auto try_ping = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    // Without a time limit a silent server would hang the child. When the time runs out, read
    // fails with a different error and the result is 1, which fails the test.
    const timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL);
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    // A server that closes with the ping still unread makes the kernel report a reset instead of
    // an end of stream; both mean closed.
    return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1;
  };

  EXPECT_EQ(test::run_as_other_user(try_ping), 2);
  // Even with the folder and the socket opened to everyone, the server checks who came.
  ASSERT_EQ(::chmod(endpoint_folder.path().c_str(), 0755), 0);
  // Connecting takes search permission on the folder and write permission on the socket file, so
  // both have to be opened for the child to get as far as the server's own check.
  ASSERT_EQ(::chmod(endpoint.socket.c_str(), 0666), 0);
  EXPECT_EQ(test::run_as_other_user(try_ping), 0);
  expect_served(connect(), 2);
}

TEST_F(PipeServerTest, ASocketLeftByAKilledInstanceIsTakenOver) {
  Command holder;
  holder.program = VELMORA_PIPE_HOLDER;
  holder.args = {endpoint_folder.path().string()};
  auto process = Process::start(holder);
  ASSERT_TRUE(process.has_value());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The holder says nothing when it is ready, so the first connection that succeeds is the sign.
  while (!connect_local_endpoint(endpoint.socket)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never listened";
    std::this_thread::sleep_for(1ms);
  }
  process->kill_tree();
  // The kernel closes the holder's descriptors only when the process ends; a start before that
  // could still find a live instance.
  ASSERT_TRUE(process->wait().has_value());
  ASSERT_TRUE(fs::exists(endpoint.socket));
  EXPECT_FALSE(connect_local_endpoint(endpoint.socket).has_value());

  start_server();
  expect_served(connect(), 1);
  EXPECT_THAT(log_lines(), ::testing::IsEmpty());
}

TEST_F(PipeServerTest, ASecondInstanceIsRefusedByTheLockAndTheFirstServesOn) {
  start_server();
  auto second_runtime = make_guarded_runtime(1);
  TaskRuntime& second = *second_runtime;
  EXPECT_FALSE(serve_pipe(second, context, endpoint));
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("browser connection unavailable: Another instance holds " +
                                   endpoint.lock.string() + ": "));
  // 11 is EAGAIN on Linux, the error of a lock attempt that would have to wait.
  EXPECT_THAT(lines[0], HasSubstr("(os error 11)"));
  expect_served(connect(), 1);
}

TEST_F(PipeServerTest, ASecondStartHandsItsLinkAndItsShowToTheRunningInstance) {
  start_server();
  auto start_up_runtime = make_guarded_runtime(1);
  TaskRuntime& start_up = *start_up_runtime;
  const ClientOutcome added =
      send_pipe_request(start_up, endpoint.socket,
                        Add{1, "https://a.example/f.zip", std::nullopt, false})
          .get();
  ASSERT_EQ(added.kind, ClientOutcome::Kind::reply);
  EXPECT_EQ(reply_console_text(*added.reply), (ConsoleReply{"Opened in Velmora.", 0}));

  EXPECT_TRUE(notify_running_instance(start_up, endpoint.socket).get());
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The true result says only that the show was written; the server runs the hook in its own time,
  // so the calls are polled for.
  while (hook_calls().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_THAT(hook_calls(), ElementsAre("open https://a.example/f.zip", "show"));
}

// This process's resident memory, in KiB.
std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  // The line reads like "VmRSS: 51200 kB". Dropping the six characters of the label leaves white
  // space, which stoul skips, and a number, after which it stops.
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6));
  return 0;
}

// The error std::thread itself throws when the system has no thread to give.
std::system_error no_thread() {
  return std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(PipeServerTest, WithoutThreadsToSpareEveryRequestIsStillAnsweredAndASecondStartGetsThrough) {
  // A process under a low thread limit: at most 24 request threads live at once.
  auto live = std::make_shared<std::atomic<int>>(0);
  start_server([live](std::function<void()> body) {
    // fetch_add returns the count before the addition: with 23 alive the new thread is the 24th
    // and starts, with 24 alive it is refused and its place is given back.
    if (live->fetch_add(1) >= 24) {
      --*live;
      throw no_thread();
    }
    // The thread holds a share of the counter, since it may run on after the test body has
    // returned, and it frees its place only when its work is done.
    return std::thread([live, body = std::move(body)] {
      body();
      --*live;
    });
  });
  // Four connections flood probes whose media lookup hangs until released.
  constexpr std::uint32_t per_connection = 150;
  const std::string hanging = server.url("/file?type=text/html&media=hold");
  std::vector<std::future<std::vector<FromApp>>> connections;
  for (int c = 0; c < 4; ++c) {
    connections.push_back(std::async(std::launch::async, [&] {
      test::PipeTestClient client = connect();
      std::string bytes;
      for (std::uint32_t id = 1; id <= per_connection; ++id)
        bytes += test::raw_frame(write_to_app(Probe{id, hanging, "", {}}));
      auto writer = std::async(std::launch::async, [&] { client.send_raw(bytes); });
      std::vector<FromApp> replies;
      for (std::uint32_t i = 0; i < per_connection; ++i) {
        auto reply = client.next();
        if (!reply) break;
        replies.push_back(std::move(*reply));
      }
      writer.get();
      return replies;
    }));
  }
  ASSERT_TRUE(wait_media_probes(1));
  // 600 held probes meet 24 threads: the pause lets the flood run into the limit before the
  // release frees threads again.
  std::this_thread::sleep_for(500ms);
  release_media();

  std::size_t refused = 0;
  for (auto& connection : connections) {
    std::set<std::uint32_t> ids;
    for (const FromApp& reply : connection.get()) {
      if (const auto* error = std::get_if<ErrorReply>(&reply)) {
        EXPECT_EQ(*error,
                  (ErrorReply{error->id, "error", std::string(request_not_started_message)}));
        ids.insert(error->id);
        ++refused;
      } else if (const auto* formats = std::get_if<Formats>(&reply)) {
        ids.insert(formats->id);
      } else {
        ADD_FAILURE() << write_from_app(reply);
      }
    }
    // At most 150 replies were read, so 150 distinct ids leave no room for a second reply to one
    // request.
    EXPECT_EQ(ids.size(), per_connection) << "every request has exactly one reply";
  }
  EXPECT_GT(refused, 0u);
  EXPECT_TRUE(fs::exists(endpoint.socket));
  auto start_up = make_guarded_runtime(1);
  EXPECT_TRUE(notify_running_instance(*start_up, endpoint.socket).get());
  expect_served(connect(), 1);
}

TEST_F(PipeServerTest, AnAcceptWithoutDescriptorsWaitsUntilSomeAreFreeAndServesOn) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime needs descriptors of its own in that moment: UndefinedBehaviorSanitizer
  // checks an object's type the first time it meets it by writing the object's memory into a
  // pipe, and it reads its suppressions file only at its first report. With no descriptor left it
  // reports a fault that isn't there (in shared_ptr_base.h, whose reports that file drops) and
  // can't read the file that would drop it. Which types the server's threads first meet while
  // every descriptor is taken depends on how late they run: 4 to 7 of 64 runs failed on a busy
  // machine, still 3 of 128 after waiting for the server to go idle first. The plain build runs it.
  GTEST_SKIP() << "every descriptor taken leaves the sanitizers' own checks without one";
#endif
  start_server();
  expect_served(connect(), 1);
  const rlimit saved = limit_descriptors(64);
  // Three clients' sockets made, then every descriptor taken: the server's accepts find none.
  std::vector<UniqueFd> clients;
  for (int i = 0; i < 3; ++i)
    clients.emplace_back(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  std::vector<UniqueFd> fillers;
  fillers.emplace_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // dup() hands out descriptors until the limit stops it; the empty UniqueFd then ends the loop.
  for (UniqueFd fd(::dup(fillers.front().get())); fd; fd.reset(::dup(fillers.front().get())))
    fillers.push_back(std::move(fd));
  const sockaddr_un address = test::unix_address(endpoint.socket);
  for (std::uint32_t id = 1; id <= 3; ++id) {
    const int fd = clients[id - 1].get();
    // Neither step needs a new descriptor: the kernel queues the connection and keeps the ping
    // until the server can accept.
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(write_frame(fd, write_to_app(Ping{id, 1})).has_value());
  }
  // Long enough for the accept to fail and be tried again while nothing is free.
  std::this_thread::sleep_for(3 * accept_retry_pause);
  fillers.clear();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  for (std::uint32_t id = 1; id <= 3; ++id) {
    const int fd = clients[id - 1].get();
    const timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    FrameRead frame = read_frame(fd);
    ASSERT_TRUE(frame && *frame);
    auto reply = read_from_app(**frame);
    ASSERT_TRUE(reply && std::holds_alternative<Pong>(*reply));
    EXPECT_EQ(std::get<Pong>(*reply).id, id);
  }
  EXPECT_TRUE(fs::exists(endpoint.socket));
  expect_served(connect(), 4);
  EXPECT_THAT(log_lines(), ::testing::IsEmpty());
}

TEST_F(PipeServerTest, PastTheConnectionCapAClientWaitsAndIsServedWhenAConnectionEnds) {
  // The cap is half the descriptor limit the server finds: a low one while it starts.
  const rlimit saved = limit_descriptors(40);
  rlimit low{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &low), 0);
  start_server();
  std::vector<test::PipeTestClient> held;
  held.push_back(connect());
  expect_served(held.back(), 1);
  // Both ends of each connection live in this process, so a cap of half the limit would use up the
  // whole of it: at a limit of 60, 30 connections take 60 descriptors. The limit is put back once
  // the server runs, which keeps the cap it found.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::size_t cap = std::max<std::size_t>(min_connection_cap, low.rlim_cur / 2);
  while (held.size() < cap) {
    held.push_back(connect());
    expect_served(held.back(), static_cast<std::uint32_t>(held.size()));
  }

  const test::PipeTestClient waiting = connect();
  waiting.send(Ping{99, 1});
  pollfd ready{waiting.fd(), POLLIN, 0};
  // The connect succeeds through the listen queue even past the cap, so only a pong that stays
  // away for 200 ms shows that the client is waiting.
  EXPECT_EQ(::poll(&ready, 1, 200), 0) << "served past the cap";
  held.front().close();
  EXPECT_EQ(waiting.next_as<Pong>().id, 99u);
  expect_served(held.back(), 100);
}

TEST_F(PipeServerTest, AReaderThatNeverReadsAndBodiesThatNeverComeHoldBoundedMemory) {
  // 2,000 connections take 4,000 descriptors here, one for each end, more than a usual soft limit
  // allows.
  ASSERT_TRUE(raise_descriptor_limit());
  start_server();
  expect_served(connect(), 1);
  // Measured after one served connection, so what the first one sets up is not counted as growth.
  const std::size_t before = resident_kib();

  // 2,000 connections each announce a body of the largest size and send one byte of it.
  std::vector<test::PipeTestClient> half_sent;
  half_sent.reserve(2000);
  // The length is 1,048,576, lowest byte first. Reserved in full, 2,000 such bodies would take
  // 2,000 MiB, while the growth allowed at the end is 96 MiB.
  const std::string announced = std::string(std::string_view("\0\0\x10\0", 4)) + "{";
  for (int i = 0; i < 2000; ++i) {
    half_sent.emplace_back(endpoint.socket);
    half_sent.back().send_raw(announced);
  }
  // One client sends pings and never reads a reply: the server stops reading from it.
  test::PipeTestClient flood = connect();
  ::fcntl(flood.fd(), F_SETFL, ::fcntl(flood.fd(), F_GETFL) | O_NONBLOCK);
  const std::string ping = test::raw_frame(write_to_app(Ping{7, 1}));
  std::size_t sent = 0;
  auto stalled_since = std::chrono::steady_clock::now();
  const auto give_up = stalled_since + 10s;
  while (std::chrono::steady_clock::now() < give_up) {
    // A ping taken whole restarts the clock. When none is taken for 500 ms, the buffers between
    // the two ends are full and the server has stopped reading; one that reads on keeps the loop
    // going up to the 10 seconds that fail the test.
    if (::send(flood.fd(), ping.data(), ping.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(ping.size())) {
      ++sent;
      stalled_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - stalled_since > 500ms) {
      break;
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now(), give_up) << "the server read on without bound";
  expect_served(connect(), 2);
  std::this_thread::sleep_for(200ms);
  const std::size_t grown = resident_kib() - std::min(before, resident_kib());
  std::cout << "pings taken before the stall: " << sent << ", memory grown: " << grown / 1024
            << " MiB\n";
  // 2,000 bodies of 4 KiB, the replies and requests one connection may hold, the sockets.
  EXPECT_LT(grown, 96u * 1024);
}

TEST_F(PipeServerTest, ADownloadsStatusesNeverComeBeforeTheReplyThatAnnouncesIt) {
  start_server();
  set_catch(false);
  test::PipeTestClient client = connect();
  // Reads until the download that the reply `reply_id` announces is done; a status of a
  // download not yet announced fails.
  std::set<std::uint64_t> announced;
  auto frames_until_done = [&](std::uint32_t reply_id) {
    std::optional<std::uint64_t> awaited;
    for (;;) {
      auto reply = client.next();
      ASSERT_TRUE(reply.has_value()) << "the connection ended";
      if (auto* status = std::get_if<Status>(&*reply)) {
        // The check the test is for. A late status of the earlier download passes, as its id stays
        // in the set.
        ASSERT_TRUE(announced.contains(status->download_id)) << "a status before its reply";
        // awaited is empty until the announcing reply comes, and an empty optional equals no id.
        if (status->download_id == awaited && status->state == "done") return;
      } else if (auto* started = std::get_if<Started>(&*reply)) {
        EXPECT_EQ(started->id, reply_id);
        awaited = started->download_id;
        announced.insert(*awaited);
      } else if (auto* caught = std::get_if<Caught>(&*reply)) {
        EXPECT_EQ(caught->id, reply_id);
        ASSERT_TRUE(caught->taken);
        // The id comes from the Manager: the download that no reply has announced yet. If there is
        // none, value() below throws and the test fails.
        for (const DownloadInfo& info : manager->collect_downloads())
          if (!announced.contains(info.id)) awaited = info.id;
        announced.insert(awaited.value());
      } else {
        FAIL() << write_from_app(*reply);
      }
    }
  };
  client.send(Probe{1, server.url("/file?size=200000"), "", {}});
  const Formats formats = client.next_as<Formats>();
  client.send(Download{2, formats.probe_id, "file", std::nullopt, false});
  frames_until_done(2);
  client.send(Catch{
      3, server.url("/file?size=90000"), std::nullopt, "a.zip", std::nullopt, std::nullopt, {}});
  frames_until_done(3);
}

}  // namespace
}  // namespace velmora::ipc
