#pragma once
// EventEmitter: how commands and the program's tasks tell the page that something happened
// ("download-update", "open-url", ...). An event goes to every window of the application and to
// every page connected through the test bridge. Payloads are JSON text ("null" for events that
// carry none). emit() never waits for the page or the main thread: it only enqueues, so it may be
// called with Manager locks held. Any thread.

#include <string>
#include <string_view>

namespace velmora {

class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace velmora
