/*
 * Checks the client end of the local socket against scripted bytes, then the console text made
 * from a reply. Each client case puts a one-client server on a socket in a temporary folder, sends
 * a request through the task runtime and compares the outcome and, where a server answers, the
 * request body it read. The server has to listen before the client starts. The console cases use
 * no socket.
 */
#include "ipc/pipe_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <future>
#include <thread>

#include "core/guarded_task.h"
#include "ipc/console_reply.h"
#include "ipc/wire/frame.h"
#include "other_user.h"
#include "pipe_test_client.h"
#include "print_records.h"
#include "support/temp_folder.h"

namespace velmora::ipc {
namespace {

using namespace std::chrono_literals;

using test::raw_frame;

// A stand-in for the running instance: takes one client, reads its request, writes the
// scripted bytes, then closes at once or, with `hold`, only once the client has gone.
class ScriptedServer {
 public:
  // Binds and listens on the calling thread, so a client may connect as soon as the constructor
  // returns; the kernel queues it until the task accepts. The task keeps a pointer to this object,
  // which therefore has to stay where it was built.
  ScriptedServer(const std::filesystem::path& socket, std::string bytes, bool hold) {
    const sockaddr_un address = test::unix_address(socket);
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);
    EXPECT_EQ(::listen(listener_.get(), 4), 0);
    request_ = std::async(std::launch::async, [this, bytes = std::move(bytes), hold] {
      UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      FrameRead request = read_frame(client.get());
      ::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (hold) {
        char sink[256];
        while (::read(client.get(), sink, sizeof sink) > 0) {
        }
      }
      return request && *request ? **request : std::string("<no request>");
    });
  }

  // The body of the request the client sent.
  std::string request() { return request_.get(); }

 private:
  UniqueFd listener_;
  // Declared after the listener and so destroyed first: the future of std::async waits for its
  // task, which still uses the listening socket.
  std::future<std::string> request_;
};

class PipeClientTest : public ::testing::Test {
 protected:
  ClientOutcome send(const ToApp& request, ClientTimings timings = {}) {
    return send_pipe_request(runtime, socket, request, timings).get();
  }

  test::TempFolder folder;
  std::filesystem::path socket = folder / "velmora.sock";
  std::shared_ptr<TaskRuntime> shared_runtime = make_guarded_runtime(1);
  TaskRuntime& runtime = *shared_runtime;
  const Add add{1, "https://a.example/film.mp4", "/home/u/Films", true};
};

TEST_F(PipeClientTest, TheFirstReplyThatIsNoStatusIsTheAnswerWhateverItsId) {
  struct Case {
    const char* what;
    std::string bytes;
    FromApp reply;
  };
  // Pads the body to exactly MAX_FRAME bytes; the two taken off make room for the closing quote
  // and brace.
  const std::string huge_opened = [] {
    std::string body = R"({"type":"opened","id":7,"pad":")";
    body.append(MAX_FRAME - body.size() - 2, 'x');
    return body + "\"}";
  }();
  const Case cases[] = {
      {"started", raw_frame(R"({"type":"started","id":1,"downloadId":9,"title":"Film.mp4"})"),
       Started{1, 9, "Film.mp4"}},
      {"error", raw_frame(R"({"type":"error","id":1,"code":"bad_request","message":"No."})"),
       ErrorReply{1, "bad_request", "No."}},
      {"status, garbage, then opened for another id",
       raw_frame(R"({"type":"status","downloadId":9,"state":"queued"})") + raw_frame("{nope") +
           raw_frame("") + raw_frame(R"({"type":"opened","id":99})"),
       Opened{99}},
      {"a reply of exactly the frame limit", raw_frame(huge_opened), Opened{7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // bind() fails on a path that exists, and the socket file of the case before is still there.
    std::filesystem::remove(socket);
    ScriptedServer server(socket, c.bytes, false);
    const ClientOutcome outcome = send(add);
    EXPECT_EQ(server.request(), write_to_app(add));
    ASSERT_EQ(outcome.kind, ClientOutcome::Kind::reply);
    EXPECT_EQ(outcome.reply, c.reply);
  }
}

TEST_F(PipeClientTest, NoAnswerWhenTheConnectionEndsFailsOrOnlyStatusesCome) {
  struct Case {
    const char* what;
    std::string bytes;
    bool hold;
  };
  // The cut frame keeps the four length bytes and the first six of the body. The bytes 01 00 10
  // 00, lowest first, give 1,048,577, one over the limit; they contain zeros, so the string needs
  // its explicit length.
  const Case cases[] = {
      {"closed without a reply", "", false},
      {"closed inside a reply", raw_frame(R"({"type":"opened","id":1})").substr(0, 10), false},
      {"a length over the limit", std::string("\x01\0\x10\0", 4), true},
      {"statuses until the wait runs out",
       raw_frame(R"({"type":"status","downloadId":9,"state":"downloading","progress":0.5})"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(socket);
    ScriptedServer server(socket, c.bytes, c.hold);
    EXPECT_EQ(send(add, ClientTimings{300ms}).kind, ClientOutcome::Kind::no_answer);
    EXPECT_EQ(server.request(), write_to_app(add));
  }
}

TEST_F(PipeClientTest, NotListeningWithoutAServerOrWithAServerOfAnotherUser) {
  EXPECT_EQ(send(add).kind, ClientOutcome::Kind::not_listening);
  EXPECT_FALSE(notify_running_instance(runtime, socket).get());

  // A server of another user, in a folder open to it.
  ASSERT_EQ(::chmod(folder.path().c_str(), 0777), 0);
  // The child never accepts, but the listen queue takes the connection all the same. A client that
  // went on to wait for a reply would end with no_answer, so not_listening has to come from
  // looking at the server's user.
  const pid_t other = test::listen_as_other_user(test::unix_address(socket), [](int) {
    for (;;)
      ::pause();
    return 0;
  });
  // A pid of -1 must not get to kill(), where it would mean every process this one may signal.
  ASSERT_GT(other, 0);
  EXPECT_EQ(send(add).kind, ClientOutcome::Kind::not_listening);
  EXPECT_FALSE(notify_running_instance(runtime, socket).get());
  ::kill(other, SIGKILL);
  test::wait_for_child(other);
}

TEST_F(PipeClientTest, ShowIsWrittenAndTheConnectionClosedWithoutReading) {
  // The server sends nothing and holds on, so request() below can return only because the client
  // closed the connection.
  ScriptedServer server(socket, "", true);
  EXPECT_TRUE(notify_running_instance(runtime, socket).get());
  EXPECT_EQ(server.request(), R"({"type":"show","id":0})");
}

TEST(ConsoleReply, EachReplyHasItsLineAndExitCode) {
  struct Case {
    FromApp reply;
    ConsoleReply console;
  };
  // Each control character becomes one space: CR and LF give two, the escape before [2J one, and
  // c2 9b, a single control character in UTF-8, one. The byte ff is not valid UTF-8 and becomes
  // the replacement character ef bf bd. The literal is split after 9b because the hex escape would
  // otherwise take in the digits 31.
  const Case cases[] = {
      {Started{1, 5, "Film (1080p).mp4"}, {"Downloading: Film (1080p).mp4", 0}},
      // A title or message can neither break the line nor steer the terminal.
      {Started{1, 5,
               "Two\r\nlines\x1b[2J\tend\xc2\x9b"
               "31m \xff"},
       {"Downloading: Two  lines [2J end 31m \xef\xbf\xbd", 0}},
      {ErrorReply{1, "error", "No\nway\x07"}, {"Velmora refused: No way ", 1}},
      {Opened{1}, {"Opened in Velmora.", 0}},
      {ErrorReply{1, "duplicate", "Already downloaded."},
       {"Velmora refused: Already downloaded.", 1}},
      {Pong{1, 1, "1.1.1", std::nullopt}, {"Velmora answered.", 0}},
      {Formats{}, {"Velmora answered.", 0}},
      {Caught{}, {"Velmora answered.", 0}},
      {Status{}, {"Velmora answered.", 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reply_console_text(c.reply), c.console) << write_from_app(c.reply);
}

}  // namespace
}  // namespace velmora::ipc
