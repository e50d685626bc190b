/*
 * Keeps the sinks in a list that is replaced whole, never changed in place, so emit() can call
 * them without holding the lock.
 */
#include "shell/page_events.h"

namespace velmora {

void PageEvents::add_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  auto sinks = std::make_shared<std::vector<Sink>>(*sinks_);
  sinks->push_back(std::move(sink));
  sinks_ = std::move(sinks);
}

void PageEvents::emit(std::string_view event, std::string payload_json) {
  // A sink added after this copy is taken misses the event.
  std::shared_ptr<const std::vector<Sink>> sinks;
  {
    std::lock_guard lock(mutex_);
    sinks = sinks_;
  }
  std::string name(event);
  for (const Sink& sink : *sinks)
    sink(name, payload_json);
}

}  // namespace velmora
