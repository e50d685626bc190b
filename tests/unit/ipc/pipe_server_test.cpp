#include "ipc/pipe_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <future>
#include <set>
#include <thread>

#include "diagnostics/guarded_task.h"
#include "core/log.h"
#include "core/process.h"
#include "ipc/console_reply.h"
#include "ipc/pipe_client.h"
#include "other_user.h"
#include "pipe_fixture.h"
#include "pipe_test_client.h"
#include "print_records.h"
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
  void SetUp() override {
    PipeFixture::SetUp();
    set_log_sink([this](LogLevel, std::string_view text) {
      std::lock_guard lock(log_mutex_);
      log_lines_.emplace_back(text);
    });
  }

  void TearDown() override {
    release_media();
    broadcast->close();
    runtime_.reset();
    set_log_sink({});
    PipeFixture::TearDown();
  }

  void start_server() {
    if (!runtime_) runtime_ = make_guarded_runtime(2);
    serve_pipe(*runtime_, context, endpoint);
  }

  test::PipeTestClient connect() const { return test::PipeTestClient(endpoint.socket); }

  std::vector<std::string> log_lines() const {
    std::lock_guard lock(log_mutex_);
    return log_lines_;
  }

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
  static DownloadRun run_download(const test::PipeTestClient& client, const std::string& link,
                                  const std::vector<Cookie>& cookies) {
    client.send(Probe{1, link, "http://127.0.0.1/page", cookies});
    const Formats formats = client.next_as<Formats>();
    client.send(Download{2, formats.probe_id, "file", std::nullopt, false});
    DownloadRun run;
    for (;;) {
      auto reply = client.next();
      if (!reply) {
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
  std::shared_ptr<TaskRuntime> runtime_;
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_lines_;
};

TEST_F(PipeServerTest, DownloadsOfTwoConnectionsArriveWholeAndEachHearsOnlyItsOwnStatus) {
  start_server();
  const std::vector<Cookie> cookies = {{"sid", "42", "127.0.0.1", "/", false, std::nullopt}};
  const std::size_t sizes[] = {300'000, 70'000};
  std::vector<std::future<DownloadRun>> runs;
  for (std::size_t size : sizes) {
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
    expect_served(client, ++id);
  }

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
  auto writer = std::async(std::launch::async, [&] {
    std::string bytes;
    for (std::uint32_t id = 1; id <= count; ++id)
      bytes += test::raw_frame(write_to_app(Ping{id, 1}));
    flood.send_raw(bytes);
  });
  expect_served(other, 1);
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
  ASSERT_TRUE(wait_media_probes(1));
  client.send(Ping{2, 1});
  EXPECT_EQ(client.next_as<Pong>().id, 2u);

  // A frame over the limit ends the reading; the probe's reply is still written.
  client.send_raw(std::string("\x01\0\x10\0", 4));
  release_media();
  EXPECT_EQ(client.next_as<Formats>().id, 1u);
  EXPECT_EQ(client.next(), std::nullopt);
}

TEST_F(PipeServerTest, AReplyThatCannotBeWrittenIsLoggedAndClosesOnlyItsConnection) {
  start_server();
  {
    // The client goes in the middle of a reply larger than the socket's buffers.
    list_size = 900;
    test::PipeTestClient client = connect();
    client.send(Probe{1, server.url("/file?type=text/html&media=list"), "", {}});
    char head[4];
    ASSERT_EQ(::recv(client.fd(), head, sizeof head, MSG_WAITALL), 4);
    client.close();
    EXPECT_TRUE(wait_log(std::string(reply_not_written_prefix)));
  }
  {
    // A reply over the frame limit is never written; the connection is closed.
    list_size = 1100;
    test::PipeTestClient client = connect();
    client.send(Probe{2, server.url("/file?type=text/html&media=list"), "", {}});
    EXPECT_EQ(client.next(), std::nullopt);
    EXPECT_THAT(log_lines(), Contains(std::string(reply_not_written_prefix) + "message too large"));
  }
  expect_served(connect(), 3);
}

TEST_F(PipeServerTest, AnotherUsersProcessCannotReachTheSocketAndIsClosedEvenThroughAHole) {
  start_server();
  const sockaddr_un address = test::unix_address(endpoint.socket);
  const std::string ping = test::raw_frame(write_to_app(Ping{1, 1}));
  // 0: connected and closed without a reply; 1: answered; 2: could not connect.
  auto try_ping = [&] {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return 2;
    const timeval wait{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::send(fd, ping.data(), ping.size(), MSG_NOSIGNAL);
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    return n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 1;
  };

  EXPECT_EQ(test::run_as_other_user(try_ping), 2);
  // Even with the folder and the socket opened to everyone, the server checks who came.
  ASSERT_EQ(::chmod(endpoint_folder.path().c_str(), 0755), 0);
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
  while (!connect_local_endpoint(endpoint.socket)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the holder never listened";
    std::this_thread::sleep_for(1ms);
  }
  process->kill_tree();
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
  serve_pipe(second, context, endpoint);
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], StartsWith("browser connection unavailable: Another instance holds " +
                                   endpoint.lock.string() + ": "));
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
  while (hook_calls().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  EXPECT_THAT(hook_calls(), ElementsAre("open https://a.example/f.zip", "show"));
}

}  // namespace
}  // namespace velmora::ipc
