#pragma once
// A CommandHost over real states and a real task runtime, with recording stand-ins for the
// desktop: the events commands emit, what the opener was asked to open, what the file manager
// was asked to show (answering with `failure` when one is set), the file dialogs (scripted
// answers), the secret store (in memory), the autostart switch and the tray menu rebuilds. The
// install places, the problem-report service and the program's updater are the test's to set
// (by default a report service without an address and an updater that is never set up). ReplySlot
// collects replies, so command tests read what the page would have received.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/app_update.h"
#include "commands/command_call.h"
#include "commands/command_host.h"
#include "core/guarded_task.h"
#include "core/json/parser.h"
#include "diagnostics/problem_reports.h"
#include "platform/memory_secret_store.h"
#include "platform/scripted_file_dialogs.h"

namespace velmora::test {

class RecordingEvents : public EventEmitter {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(std::string(event), std::move(payload_json));
    changed_.notify_all();
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The payloads of every `event` so far.
  std::vector<std::string> payloads(std::string_view event) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& [name, payload] : events_)
      if (name == event) found.push_back(payload);
    return found;
  }
  // Waits (10 s at most) until `count` events named `event` came.
  bool wait_for(std::string_view event, std::size_t count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      std::size_t seen = 0;
      for (const auto& item : events_)
        seen += item.first == event;
      return seen >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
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
  LinkOpener& opener() override { return opener_; }
  ItemRevealer& revealer() override { return revealer_; }
  FileDialogs& file_dialogs() override { return dialogs_; }
  SecretStore& secrets() override { return *secret_store_; }
  void set_start_with_windows(bool on) override {
    std::lock_guard lock(mutex_);
    autostart_switches_.push_back(on);
  }
  void rebuild_tray_menu() override {
    std::lock_guard lock(mutex_);
    ++tray_menu_rebuilds_;
  }

  const InstallPlaces& install_places() const override { return places; }
  const ProblemReports& problem_reports() const override { return *reports; }
  AppUpdateService& app_updates() override { return *updates; }

  RecordingEvents& recorded_events() { return events_; }
  RecordingOpener& recording_opener() { return opener_; }
  RecordingRevealer& recording_revealer() { return revealer_; }
  ScriptedFileDialogs& scripted_dialogs() { return dialogs_; }
  // Shared, so a Manager under test can read the same store.
  const std::shared_ptr<MemorySecretStore>& secret_store() const { return secret_store_; }
  std::vector<bool> autostart_switches() const {
    std::lock_guard lock(mutex_);
    return autostart_switches_;
  }
  int tray_menu_rebuilds() const {
    std::lock_guard lock(mutex_);
    return tray_menu_rebuilds_;
  }

  // No resource folder, and no browser below a root that does not exist, until a test says.
  InstallPlaces places{std::nullopt, "/nonexistent"};
  std::shared_ptr<ProblemReports> reports =
      std::make_shared<ProblemReports>(ReportService{}, ReportFacts{"machine", "os"});
  std::shared_ptr<AppUpdateService> updates =
      std::make_shared<AppUpdateService>(AppUpdateService::Parts{});

 private:
  AppStates states_;
  RecordingEvents events_;
  AppIdentity identity_{"Velmora", "1.1.1"};
  RecordingOpener opener_;
  RecordingRevealer revealer_;
  ScriptedFileDialogs dialogs_;
  std::shared_ptr<MemorySecretStore> secret_store_ = std::make_shared<MemorySecretStore>();
  mutable std::mutex mutex_;
  std::vector<bool> autostart_switches_;
  int tray_menu_rebuilds_ = 0;
  // Last, so that it goes first: its threads may still use the members above.
  std::shared_ptr<TaskRuntime> runtime_ = make_guarded_runtime(1);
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
  // The first reply; fails the test when none comes within ten seconds.
  CommandReply wait() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !replies_.empty(); })) {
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
  auto args = parse_command_args(args_json);
  if (!args) ADD_FAILURE() << "bad test arguments: " << args_json;
  return CommandCall{std::move(name), args ? *args : json::Value(), slot.channel()};
}

}  // namespace velmora::test
