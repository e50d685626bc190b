#pragma once
// A CommandHost over real states and a real task runtime, recording the events commands emit and
// collecting replies, so command tests read what the page would have received.

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_host.h"
#include "core/json/parser.h"
#include "diagnostics/guarded_task.h"

namespace velmora::test {

class RecordingEvents : public EventEmitter {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

class FakeCommandHost : public CommandHost {
 public:
  AppStates& states() override { return states_; }
  TaskRuntime& runtime() override { return *runtime_; }
  EventEmitter& events() override { return events_; }
  const AppIdentity& identity() const override { return identity_; }
  RecordingEvents& recorded_events() { return events_; }

 private:
  AppStates states_;
  std::shared_ptr<TaskRuntime> runtime_ = make_guarded_runtime(1);
  RecordingEvents events_;
  AppIdentity identity_{"Velmora", "1.1.1"};
};

// The answer of one call, waited for across threads.
class ReplySlot {
 public:
  ReplyChannel channel() {
    return ReplyChannel([this](CommandReply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      changed_.notify_all();
    });
  }
  // The first reply; fails the test when none comes within five seconds.
  CommandReply wait() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(5), [&] { return !replies_.empty(); })) {
      ADD_FAILURE() << "no reply";
      return {false, "<none>"};
    }
    return replies_.front();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommandReply> replies_;
};

inline CommandCall make_call(std::string name, std::string_view args_json, ReplySlot& slot) {
  auto args = json::parse(args_json);
  if (!args) ADD_FAILURE() << "bad test arguments: " << args_json;
  return CommandCall{std::move(name), args ? *args : json::Value(), slot.channel()};
}

}  // namespace velmora::test
