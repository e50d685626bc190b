#pragma once
// Takes over the program log for the life of one object: every line is kept (or handed to a sink
// the test names, such as a real program log), and the sink that was there before is put back
// when the object goes, however the test ends. The lines are read under a lock, so threads may
// still be logging while a test looks at them.

#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log.h"

namespace velmora::test {

struct LoggedLine {
  LogLevel level;
  std::string text;
  friend bool operator==(const LoggedLine&, const LoggedLine&) = default;
  friend void PrintTo(const LoggedLine& line, std::ostream* out) {
    *out << '[' << log_level_name(line.level) << "] " << line.text;
  }
};

class LogCapture {
 public:
  LogCapture()
      : previous_(set_log_sink([this](LogLevel level, std::string_view text) {
          std::lock_guard lock(mutex_);
          lines_.push_back({level, std::string(text)});
        })) {}
  // Lines go to `sink` instead of being kept.
  explicit LogCapture(LogSink sink) : previous_(set_log_sink(std::move(sink))) {}
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { set_log_sink(std::move(previous_)); }

  std::vector<LoggedLine> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

  // The texts of the lines kept, of one level only when `level` is given.
  std::vector<std::string> texts(std::optional<LogLevel> level = std::nullopt) const {
    std::vector<std::string> texts;
    for (const LoggedLine& line : lines())
      if (!level || line.level == *level) texts.push_back(line.text);
    return texts;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
  LogSink previous_;
};

}  // namespace velmora::test
