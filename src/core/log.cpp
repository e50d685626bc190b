/*
 * Keeps one sink for the whole process behind a mutex; log_line() copies the shared pointer under
 * the lock and calls the sink after releasing it, so a sink that is being replaced stays alive
 * until its running calls return.
 */
#include "core/log.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const LogSink> current_sink;

}  // namespace

std::string_view log_level_name(LogLevel level) {
  switch (level) {
    case LogLevel::info:
      return "info";
    case LogLevel::error:
      return "error";
    case LogLevel::crash:
      return "crash";
  }
  return "info";
}

LogSink set_log_sink(LogSink sink) {
  auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::shared_ptr<const LogSink> previous;
  {
    std::lock_guard lock(sink_mutex);
    previous = std::exchange(current_sink, std::move(next));
  }
  return previous ? *previous : LogSink();
}

void log_line(LogLevel level, std::string_view text) {
  std::shared_ptr<const LogSink> sink;
  {
    std::lock_guard lock(sink_mutex);
    sink = current_sink;
  }
  if (sink) {
    (*sink)(level, text);
    return;
  }
  // A string_view need not end in NUL, so each text is printed with its length as the precision.
  std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(log_level_name(level).size()),
               log_level_name(level).data(), static_cast<int>(text.size()), text.data());
}

}  // namespace velmora
