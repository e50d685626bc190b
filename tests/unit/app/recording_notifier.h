#pragma once
// A notifier that keeps every notification shown, title and body, in order.

#include <string>
#include <utility>
#include <vector>

#include "platform/desktop_notifier.h"

namespace velmora::test {

class RecordingNotifier : public DesktopNotifier {
 public:
  void show(std::string title, std::string body) override {
    shown.emplace_back(std::move(title), std::move(body));
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

}  // namespace velmora::test
