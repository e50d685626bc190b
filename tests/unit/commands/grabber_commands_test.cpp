#include "commands/grabber_commands.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.h"
#include "commands/grabber_stop_state.h"
#include "commands/manager_state.h"
#include "diagnostics/program_log.h"
#include "manager/manager_parts.h"
#include "support/log_capture.h"
#include "unit/commands/fake_command_host.h"
#include "unit/grabber/site_server.h"
#include "unit/manager/manager_fixture.h"

namespace velmora {
namespace {

using test::ReplySlot;
using test::SiteRoute;
using ::testing::Contains;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The page's events as they come; a test may act on each one on the thread that sent it,
// before the sender goes on.
class WatchedEvents : public EventEmitter {
 public:
  using Hook = std::function<void(std::size_t index)>;

  void emit(std::string_view event, std::string payload_json) override {
    std::size_t index = 0;
    Hook hook;
    {
      std::lock_guard lock(mutex_);
      index = events_.size();
      events_.push_back(std::string(event) + " " + payload_json);
      hook = hook_;
    }
    changed_.notify_all();
    if (hook) hook(index);
  }
  void on_event(Hook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
  }
  // Every event so far as "name payload".
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  bool wait_for(std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10),
                             [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
  Hook hook_;
};

class GrabberHost : public test::FakeCommandHost {
 public:
  EventEmitter& events() override { return watched; }
  WatchedEvents watched;
};

// A site of three pages on 127.0.0.1: the start page, docs.html one link away and deeper.html
// two links away, each with file links.
std::vector<SiteRoute> three_pages() {
  return {
      {.path = "/",
       .body = R"(<a href="a.zip">A</a> <a href="docs.html">Docs</a> <a href="notes.pdf">N</a>)"},
      {.path = "/docs.html", .body = R"(<a href="b.zip">B</a> <a href="deeper.html">D</a>)"},
      {.path = "/deeper.html", .body = R"(<a href="c.zip">C</a>)"},
  };
}

class GrabberCommandsTest : public test::ManagerFixture {
 protected:
  void SetUp() override {
    manager = make_manager();
    ManagerParts::settings(*manager).lock()->proxy.mode = ProxyMode::none;
    host.states().manage(manager);
    host.states().manage(std::make_shared<GrabberStop>());
  }

  // Starts a call; the reply comes into `slot`.
  void call(std::string name, const std::string& args, ReplySlot& slot, CommandHost& to) {
    auto command = test::make_call(std::move(name), args, slot);
    ASSERT_TRUE(handle_invoke(to, command));
  }
  void call(std::string name, const std::string& args, ReplySlot& slot) {
    call(std::move(name), args, slot, host);
  }

  static std::string scan_args(std::string_view url, int depth, std::string_view types) {
    return fmt::format(R"({{"url": "{}", "depth": {}, "types": {}}})", url, depth, types);
  }

  std::shared_ptr<Manager> manager;
  GrabberHost host;
};

TEST_F(GrabberCommandsTest, AScanRepliesWhatItFoundAndReportsEveryBatch) {
  const test::SiteServer server(three_pages());
  const std::string site = server.url("");

  ReplySlot slot;
  call("grabber_scan", scan_args("  " + site + "/ ", 1, R"(["zip", ".PDF"])"), slot);
  const CommandReply reply = slot.wait();

  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(
      reply.json,
      fmt::format(R"({{"pages":2,"files":[)"
                  R"({{"url":"{0}/a.zip","name":"a.zip","ext":"zip","page":"{0}/"}},)"
                  R"({{"url":"{0}/notes.pdf","name":"notes.pdf","ext":"pdf","page":"{0}/"}},)"
                  R"({{"url":"{0}/b.zip","name":"b.zip","ext":"zip","page":"{0}/docs.html"}}],)"
                  R"("stopped":false}})",
                  site));
  EXPECT_THAT(host.watched.seen(),
              ElementsAre(R"(grabber-progress {"pages":1,"files":2,"done":false})",
                          R"(grabber-progress {"pages":2,"files":3,"done":false})",
                          R"(grabber-progress {"pages":2,"files":3,"done":true})"));
}

TEST_F(GrabberCommandsTest, StopEndsTheScanWhichRepliesWhatItFoundSoFar) {
  const test::SiteServer server(three_pages());
  const std::string site = server.url("");
  // The stop comes while the first batch is being reported.
  host.watched.on_event([&](std::size_t index) {
    if (index != 0) return;
    ReplySlot stopped;
    call("grabber_stop", "{}", stopped);
    EXPECT_EQ(stopped.count(), 1u) << "grabber_stop answers before the dispatcher returns";
    EXPECT_EQ(stopped.wait().json, "null");
  });

  ReplySlot slot;
  call("grabber_scan", scan_args(site + "/", 3, R"(["zip"])"), slot);
  const CommandReply reply = slot.wait();

  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(reply.json,
            fmt::format(R"({{"pages":1,"files":[)"
                        R"({{"url":"{0}/a.zip","name":"a.zip","ext":"zip","page":"{0}/"}}],)"
                        R"("stopped":true}})",
                        site));
  // Nothing more is reported once stopped, not even the end.
  EXPECT_THAT(host.watched.seen(),
              ElementsAre(R"(grabber-progress {"pages":1,"files":1,"done":false})"));
  EXPECT_THAT(server.requests(), Not(Contains(Field(&test::SiteRequest::target, "/docs.html"))));
}

TEST_F(GrabberCommandsTest, ANewScanEndsTheOneUnderWay) {
  const test::SiteServer server(three_pages());
  const std::string site = server.url("");
  ReplySlot second;
  // The second scan starts while the first reports its first batch, which waits until the
  // second has reported (and so has taken over) before it goes on.
  host.watched.on_event([&](std::size_t index) {
    if (index != 0) return;
    call("grabber_scan", scan_args(site + "/", 0, R"(["zip"])"), second);
    EXPECT_TRUE(host.watched.wait_for(2));
  });

  ReplySlot first;
  call("grabber_scan", scan_args(site + "/", 3, R"(["zip"])"), first);

  const CommandReply ended = first.wait();
  ASSERT_TRUE(ended.ok) << ended.json;
  EXPECT_THAT(ended.json, StartsWith(R"({"pages":1,)"));
  EXPECT_THAT(ended.json, HasSubstr(R"("stopped":true})"));
  const CommandReply newer = second.wait();
  ASSERT_TRUE(newer.ok) << newer.json;
  EXPECT_THAT(newer.json, HasSubstr(R"("stopped":false})"));
  // The first scan's one batch, then only the second scan's events.
  EXPECT_THAT(host.watched.seen(),
              ElementsAre(R"(grabber-progress {"pages":1,"files":1,"done":false})",
                          R"(grabber-progress {"pages":1,"files":1,"done":false})",
                          R"(grabber-progress {"pages":1,"files":1,"done":true})"));
}

TEST_F(GrabberCommandsTest, StopWithNothingRunningRepliesNull) {
  ReplySlot slot;
  call("grabber_stop", R"({"extra": 1})", slot);
  ASSERT_EQ(slot.count(), 1u);
  EXPECT_EQ(slot.wait().ok, true);
  EXPECT_EQ(slot.wait().json, "null");
}

TEST_F(GrabberCommandsTest, ARequestTheCrawlCannotUseIsAnErrorWithItsSentence) {
  struct Case {
    std::string url;
    std::string_view types;
    std::string_view message;
  };
  const Case cases[] = {
      {"not a web address", R"(["zip"])", "That isn't a valid web address."},
      {"   ", R"(["zip"])", "That isn't a valid web address."},
      {"ftp://127.0.0.1/pub/", R"(["zip"])", "Only http:// and https:// pages can be scanned."},
      {"http://127.0.0.1:1/", R"([" ", "..", ""])", "Choose at least one file type."},
      {"http://127.0.0.1:1/", "[]", "Choose at least one file type."},
  };
  for (const Case& c : cases) {
    ReplySlot slot;
    call("grabber_scan", scan_args(c.url, 1, c.types), slot);
    const CommandReply reply = slot.wait();
    EXPECT_FALSE(reply.ok) << c.url;
    EXPECT_EQ(reply.json, fmt::format(R"({{"code":"error","message":"{}"}})", c.message)) << c.url;
  }
  EXPECT_THAT(host.watched.seen(), IsEmpty());
}

TEST_F(GrabberCommandsTest, MissingOrMistypedArgumentsAndStatesAreRefusedByName) {
  struct Case {
    std::string_view name;
    std::string_view args;
    std::string_view refusal_start;
  };
  const Case cases[] = {
      {"grabber_scan", R"({"depth": 1, "types": ["zip"]})",
       "invalid args `url` for command `grabber_scan`: command grabber_scan missing required key "
       "url"},
      {"grabber_scan", R"({"url": 5, "depth": 1, "types": ["zip"]})",
       "invalid args `url` for command `grabber_scan`: "},
      {"grabber_scan", R"({"url": "http://a/", "depth": -1, "types": ["zip"]})",
       "invalid args `depth` for command `grabber_scan`: "},
      {"grabber_scan", R"({"url": "http://a/", "depth": 1.5, "types": ["zip"]})",
       "invalid args `depth` for command `grabber_scan`: "},
      {"grabber_scan", R"({"url": "http://a/", "depth": 1, "types": "zip"})",
       "invalid args `types` for command `grabber_scan`: "},
      {"grabber_scan", R"({"url": "http://a/", "depth": 1, "types": ["zip", 3]})",
       "invalid args `types` for command `grabber_scan`: "},
      {"grabber_scan", R"({"url": "http://a/", "depth": 1})",
       "invalid args `types` for command `grabber_scan`: command grabber_scan missing required "
       "key types"},
  };
  for (const Case& c : cases) {
    ReplySlot slot;
    call(std::string(c.name), std::string(c.args), slot);
    const CommandReply reply = slot.wait();
    EXPECT_FALSE(reply.ok) << c.args;
    EXPECT_THAT(reply.json, StartsWith("\"" + std::string(c.refusal_start))) << c.args;
  }

  // Without the stop counter neither command runs.
  test::FakeCommandHost bare;
  bare.states().manage(manager);
  for (std::string_view name : {"grabber_scan", "grabber_stop"}) {
    ReplySlot slot;
    call(std::string(name), scan_args("http://127.0.0.1:1/", 1, R"(["zip"])"), slot, bare);
    EXPECT_EQ(slot.wait().json,
              fmt::format("\"state not managed for field `stop` on command `{}`. You must call "
                          "`.manage()` before using this command\"",
                          name));
  }
}

// The crawl's client is built from the settings: here their proxy carries every request.
// From a public start page, neither a page link nor a redirect to this computer is followed.
TEST_F(GrabberCommandsTest, APublicSiteIsCrawledThroughTheProxyAndNeverReachesLoopback) {
  const test::SiteServer server({
      {.path = "/",
       .host = "example.test",
       .body = R"(<a href="file.zip">F</a> <a href="/moved.html">M</a>
<a href="http://127.0.0.1:{port}/inside.html">I</a> <a href="http://localhost:{port}/inside.html">L</a>
<a href="http://www.example.test/next.html">N</a>)"},
      {.path = "/moved.html",
       .host = "example.test",
       .status = 302,
       .location = "http://127.0.0.1:{port}/inside.html"},
      {.path = "/next.html", .host = "www.example.test", .body = R"(<a href="/next.zip">N</a>)"},
      {.path = "/inside.html", .body = R"(<a href="/inside.zip">I</a>)"},
  });
  {
    auto settings = ManagerParts::settings(*manager).lock();
    settings->proxy = {
        .mode = ProxyMode::http, .host = "127.0.0.1", .port = server.port(), .user = ""};
  }

  ReplySlot slot;
  call("grabber_scan", scan_args("http://example.test/", 3, R"(["zip"])"), slot);
  const CommandReply reply = slot.wait();

  ASSERT_TRUE(reply.ok) << reply.json;
  EXPECT_EQ(
      reply.json,
      R"({"pages":3,"files":[)"
      R"({"url":"http://example.test/file.zip","name":"file.zip","ext":"zip","page":"http://example.test/"},)"
      R"({"url":"http://www.example.test/next.zip","name":"next.zip","ext":"zip","page":"http://www.example.test/next.html"}],)"
      R"("stopped":false})");
  const std::vector<test::SiteRequest> requests = server.requests();
  EXPECT_THAT(requests, Not(IsEmpty()));
  EXPECT_THAT(requests, Each(Field(&test::SiteRequest::host, testing::EndsWith("example.test"))));
}

TEST_F(GrabberCommandsTest, TheStartLineIsLoggedOnceWithoutUserInfoQueryOrFragment) {
  const test::SiteServer server(three_pages());
  ProgramLog log;
  log.set_folder(folder.path());
  const CommandReply reply = [&] {
    const test::LogCapture into_log(log.sink());
    ReplySlot slot;
    const std::string start =
        fmt::format("http://someone:hunter2@127.0.0.1:{}/?session=abc#top", server.port());
    call("grabber_scan", scan_args(start, 0, R"(["zip"])"), slot);
    return slot.wait();
  }();

  EXPECT_TRUE(reply.ok) << reply.json;
  std::ifstream in(folder.path() / std::string(log_file_name));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], testing::EndsWith(fmt::format(
                            "[info] site grabber: http://127.0.0.1:{}/ (depth 0)", server.port())));
  EXPECT_THAT(lines[0], Not(HasSubstr("hunter2")));
  EXPECT_THAT(lines[0], Not(HasSubstr("someone")));
}

}  // namespace
}  // namespace velmora
