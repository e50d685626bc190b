#pragma once
// OpenUrls: links that came from outside the page (the clipboard, the browser extension, the first
// start's command line) and wait for the page to take them. The shell appends a link and tells the
// page "open-url"; the page takes the whole list at once. Any thread.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

class OpenUrls {
 public:
  static constexpr std::string_view app_state_name = "urls";

  void push(std::string url) {
    std::lock_guard lock(mutex_);
    urls_.push_back(std::move(url));
  }
  // Every waiting link, oldest first; the list is empty afterwards.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(urls_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> urls_;
};

}  // namespace velmora
