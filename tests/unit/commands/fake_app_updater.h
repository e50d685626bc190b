#pragma once
// A scripted stand-in for the shell's updater behind an AppUpdateService: what setting it up,
// checking and downloading answer, the progress a download reports, a hook that runs inside the
// download (to hold it, or to look at the downloads meanwhile), and a record of the calls made:
// "check", "download", "install", "restart". Any thread.

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/app_update.h"

namespace velmora::test {

struct FakeUpdateScript {
  std::optional<std::string> setup_error;
  std::expected<std::optional<AppUpdateOffer>, std::string> check = std::nullopt;
  std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> progress;
  std::function<void()> during_download;
  std::optional<std::string> download_error;
  std::function<void()> during_install;
  std::optional<std::string> install_error;

  void record(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> recorded() const {
    std::lock_guard lock(mutex);
    return calls;
  }
  long count(std::string_view call) const {
    std::lock_guard lock(mutex);
    return std::count(calls.begin(), calls.end(), call);
  }

  mutable std::mutex mutex;
  std::vector<std::string> calls;
};

inline AppUpdateOffer offer_of(std::string version, std::optional<std::string> notes = "Notes.") {
  return {std::move(version), std::move(notes), "https://example.com/p.tar.gz", "sig"};
}

class FakePackage final : public AppUpdatePackage {
 public:
  explicit FakePackage(std::shared_ptr<FakeUpdateScript> script) : script_(std::move(script)) {}
  std::expected<void, std::string> install() override {
    script_->record("install");
    if (script_->during_install) script_->during_install();
    if (script_->install_error) return std::unexpected(*script_->install_error);
    return {};
  }

 private:
  std::shared_ptr<FakeUpdateScript> script_;
};

class FakeAppUpdater final : public AppUpdater {
 public:
  explicit FakeAppUpdater(std::shared_ptr<FakeUpdateScript> script) : script_(std::move(script)) {}

  std::expected<std::optional<AppUpdateOffer>, std::string> check() override {
    script_->record("check");
    return script_->check;
  }
  std::expected<std::unique_ptr<AppUpdatePackage>, std::string> download(
      const AppUpdateOffer&, const AppUpdateProgress& progress) override {
    script_->record("download");
    for (const auto& [done, total] : script_->progress)
      progress(done, total);
    if (script_->during_download) script_->during_download();
    if (script_->download_error) return std::unexpected(*script_->download_error);
    return std::make_unique<FakePackage>(script_);
  }

 private:
  std::shared_ptr<FakeUpdateScript> script_;
};

inline std::shared_ptr<AppUpdateService> fake_update_service(
    std::shared_ptr<FakeUpdateScript> script, std::string changelog_base = "https://127.0.0.1:1") {
  AppUpdateService::Parts parts;
  parts.make_updater = [script]() -> std::expected<std::unique_ptr<AppUpdater>, std::string> {
    if (script->setup_error) return std::unexpected(*script->setup_error);
    return std::make_unique<FakeAppUpdater>(script);
  };
  parts.restart = [script] { script->record("restart"); };
  parts.changelog_base = std::move(changelog_base);
  parts.changelog_timeout = std::chrono::milliseconds(5'000);
  return std::make_shared<AppUpdateService>(std::move(parts));
}

}  // namespace velmora::test
