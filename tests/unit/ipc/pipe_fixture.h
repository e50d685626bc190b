#pragma once
// A Manager on a real store whose probes ask the loopback scenario server and a scripted
// media probe, and whose downloads run on the real HTTP engine, with the pipe's context
// around it: an update broadcast fed by the update callback and hooks that record what the
// window was asked to do.
//
// The media probe answers by the link's query: "media=options" gives two video and audio
// choices, "media=list" a list of three entries and no choice, "media=nothing" neither, and
// "media=hold" waits until release_media() first; any other link has no media. Pages the
// scenario server serves as text/html ("/file?type=text/html&...") are left to it.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/segmented_engine.h"
#include "ipc/pipe_context.h"
#include "manager/manager_parts.h"
#include "unit/manager/fake_engines.h"
#include "unit/manager/loopback_manager_fixture.h"

namespace velmora::test {

class PipeFixture : public LoopbackManagerFixture {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "Downloads");
    media->answer_probe = [this](const MediaProbeRequest& request, JobControl& control) {
      return answer_media(request, control);
    };
    ManagerSetup setup = base_setup();
    setup.update_callback = [this](const DownloadInfo& info) {
      if (before_publish) before_publish(info);
      broadcast->publish(info);
    };
    // Real time: downloads run on the real engine and recapture waits are set in the past.
    setup.clock = &system_clock();
    setup.media_engine = media;
    setup.http_engine = std::make_shared<SegmentedHttpEngine>(quick_timings());
    start_manager(std::move(setup));
    context->manager = manager;
    context->updates = broadcast;
    context->hooks.open_url_in_window = [this](const std::string& link) { record("open " + link); };
    context->hooks.show_window = [this] { record("show"); };
    context->hooks.mark_extension_seen = [this] { record("seen"); };
  }

  void TearDown() override {
    release_media();
    broadcast->close();
    LoopbackManagerFixture::TearDown();
  }

  std::vector<std::string> hook_calls() const {
    std::lock_guard lock(mutex_);
    return hook_calls_;
  }

  void release_media() {
    std::lock_guard lock(mutex_);
    media_released_ = true;
    changed_.notify_all();
  }

  // Waits until `count` media probes have begun.
  bool wait_media_probes(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return media_probes_ >= count; });
  }

  void set_catch(bool ask, bool enabled = true) {
    auto settings = ManagerParts::settings(*manager).lock();
    settings->catch_ask = ask;
    settings->catch_rules.enabled = enabled;
  }

  // Called with each update before it is published, under the Manager's `downloads` lock;
  // set before the first download is added.
  std::function<void(const DownloadInfo&)> before_publish;

  // The entries of a list, each with a 1,000-byte title; set before the probe.
  std::atomic<std::size_t> list_size = 3;

  std::shared_ptr<FakeMediaEngine> media = std::make_shared<FakeMediaEngine>();
  std::shared_ptr<ipc::UpdateBroadcast> broadcast = ipc::UpdateBroadcast::create();
  std::shared_ptr<ipc::PipeContext> context = std::make_shared<ipc::PipeContext>();

 private:
  void record(std::string call) {
    std::lock_guard lock(mutex_);
    hook_calls_.push_back(std::move(call));
  }

  std::expected<ProbeResult, std::string> answer_media(const MediaProbeRequest& request,
                                                       JobControl& control) {
    {
      std::unique_lock lock(mutex_);
      ++media_probes_;
      changed_.notify_all();
      if (request.link.find("media=hold") != std::string::npos) {
        changed_.wait(lock, [&] { return media_released_ || control.cancelled(); });
      }
    }
    ProbeResult result;
    result.probe_id = request.probe_id;
    result.url = request.link;
    result.title = "A page";
    result.site = "Example";
    if (request.link.find("media=options") != std::string::npos) {
      result.duration = 61.5;
      result.options = {media_option("v1080", MediaKind::video, "1080p", "mp4"),
                        media_option("mp3", MediaKind::audio, "MP3", "mp3")};
    } else if (request.link.find("media=list") != std::string::npos ||
               request.link.find("media=hold") != std::string::npos) {
      const std::size_t entries = list_size;
      for (std::uint32_t i = 1; i <= entries; ++i)
        result.entries.push_back(ProbeEntry{i, request.link, std::string(1000, 'e'), 30.0, {}});
    } else if (request.link.find("media=nothing") == std::string::npos) {
      return std::unexpected(std::string("no media here"));
    }
    return result;
  }

  static ProbeOption media_option(std::string id, MediaKind kind, std::string label,
                                  std::string ext) {
    ProbeOption option;
    option.selector = id;
    option.id = std::move(id);
    option.kind = kind;
    option.label = std::move(label);
    option.ext = std::move(ext);
    return option;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> hook_calls_;
  std::size_t media_probes_ = 0;
  bool media_released_ = false;
};

}  // namespace velmora::test
