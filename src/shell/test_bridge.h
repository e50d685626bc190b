#pragma once
// The test bridge: the page's command and event protocol over loopback HTTP, so that a browser
// driven by the end-to-end tests runs the real page against the real program. It exists only when
// the program starts with VELMORA_TEST_BRIDGE naming a file; it then listens on 127.0.0.1 at a
// random port with a random token for this run and, once the program is ready (set-up done),
// writes {"url", "port", "token"} to that file.
//
// Every request must name the host 127.0.0.1:PORT and carry the token (the cookie that
// "GET /?token=..." sets, or an X-Velmora-Token header); a POST and the WebSocket upgrade must also
// come from the origin http://127.0.0.1:PORT. Anything else is answered 403 and does nothing.
//   GET  /index.html, /assets/...  the embedded page, with its content-security policy
//   POST /ipc/<name>               a page call; 200 with the value or 400 with the refusal, JSON
//   GET  /events                   a WebSocket; every event as {"event": name, "payload": value}
//   GET  /test/clock               with a test clock: {"unixMs": N, "local": {"weekday", "hour",
//                                  "minute"}}; 404 without one
//   POST /test/clock               {"local": {...}} sets the test clock's local time
//
// The bridge runs on a thread of its own and hands each call to the main thread, where the web
// view's calls are handled too; its event sink may be called from any thread and only
// enqueues. Destroying the bridge closes every connection and joins its thread.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "shell/page_calls.h"
#include "shell/page_events.h"
#include "shell/test_clock.h"

namespace velmora {

class TestBridge {
 public:
  // `clock`, when given, must outlive the bridge.
  static std::expected<std::unique_ptr<TestBridge>, std::string> start(
      const std::filesystem::path& address_file, PageCalls& calls, TestClock* clock = nullptr);
  ~TestBridge();
  TestBridge(const TestBridge&) = delete;
  TestBridge& operator=(const TestBridge&) = delete;

  // Writes the address file (0600, whole or not at all).
  std::expected<void, std::string> announce() const;

  // Sends every event to every connected page; the sink may outlive the bridge.
  PageEvents::Sink event_sink() const;
  unsigned short port() const;
  const std::string& token() const;

  // The bridge's inner state, known to its connections only.
  struct State;

 private:
  explicit TestBridge(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
  std::filesystem::path address_file_;
  std::string address_text_;
};

}  // namespace velmora
