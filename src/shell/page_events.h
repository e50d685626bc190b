#pragma once
// PageEvents: the EventEmitter of the running program. Every event goes to each page that listens:
// the main window's page (through the main thread) and the pages connected to the test bridge.
// emit() only hands the event to each sink, and each sink only enqueues, so an event may be
// emitted from any thread with Manager locks held; events of one emitting thread keep their order.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/event_emitter.h"

namespace velmora {

class PageEvents : public EventEmitter {
 public:
  // Must only enqueue.
  using Sink = std::function<void(const std::string& event, const std::string& payload)>;

  void add_sink(Sink sink);
  void emit(std::string_view event, std::string payload_json) override;

 private:
  std::mutex mutex_;
  std::shared_ptr<const std::vector<Sink>> sinks_ = std::make_shared<std::vector<Sink>>();
};

}  // namespace velmora
