#pragma once
// A CommandHost over real states and a real task runtime, with recording stand-ins for the
// desktop: the events commands emit, what the opener was asked to open, what the file manager
// was asked to show. The install places are the test's to set. ReplySlot collects replies, so
// command tests read what the page would have received.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/command_call.h"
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

// Records every address and path; answers with `failure` when one is set.
class RecordingOpener : public LinkOpener {
 public:
  std::expected<void, std::string> open_address(std::string_view address) override {
    std::lock_guard lock(mutex_);
    opened.emplace_back(address);
    return answer();
  }
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    std::lock_guard lock(mutex_);
    opened.push_back(path.string());
    return answer();
  }
  std::vector<std::string> opened;
  std::optional<std::string> failure;

 private:
  std::expected<void, std::string> answer() const {
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::mutex mutex_;
};

// Records what it was asked to show; answers with `failure` when one is set.
class RecordingRevealer : public ItemRevealer {
 public:
  std::expected<void, std::string> show_item(const std::filesystem::path& file) override {
    shown.push_back(file);
    if (failure) return std::unexpected(*failure);
    return {};
  }
  std::vector<std::filesystem::path> shown;
  std::optional<std::string> failure;
};

class FakeCommandHost : public CommandHost {
 public:
  AppStates& states() override { return states_; }
  TaskRuntime& runtime() override { return *runtime_; }
  EventEmitter& events() override { return events_; }
  const AppIdentity& identity() const override { return identity_; }
  ItemRevealer& revealer() override { return revealer_; }
  const InstallPlaces& install_places() const override { return places; }

  RecordingEvents& recorded_events() { return events_; }
  RecordingRevealer& recording_revealer() { return revealer_; }

  // No resource folder, and no browser below a root that does not exist, until a test says.
  InstallPlaces places{std::nullopt, "/nonexistent"};

 private:
  AppStates states_;
  std::shared_ptr<TaskRuntime> runtime_ = make_guarded_runtime(1);
  RecordingEvents events_;
  AppIdentity identity_{"Velmora", "1.1.1"};
  RecordingRevealer revealer_;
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
