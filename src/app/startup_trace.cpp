/*
 * Appends a moment's name and its monotonic time in milliseconds to the trace file, once per name
 * in a process; one lock covers both the check for a repeat and the write.
 */
#include "app/startup_trace.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace velmora {

namespace {

// The environment is read at the first call only; an empty value counts as unset.
const char* trace_file() {
  static const char* file = std::getenv("VELMORA_STARTUP_TRACE");
  return file != nullptr && *file != '\0' ? file : nullptr;
}

}  // namespace

bool startup_trace_enabled() {
  return trace_file() != nullptr;
}

void trace_startup_moment(std::string_view moment) {
  const char* file = trace_file();
  if (file == nullptr) return;
  static std::mutex mutex;
  static std::set<std::string, std::less<>> seen;
  std::lock_guard lock(mutex);
  if (!seen.emplace(moment).second) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (std::FILE* out = std::fopen(file, "a")) {
    // For example, 12 s and 345,600,000 ns are written as 12345.600.
    std::fprintf(out, "%.*s %.3f\n", static_cast<int>(moment.size()), moment.data(),
                 now.tv_sec * 1e3 + now.tv_nsec / 1e6);
    std::fclose(out);
  }
}

}  // namespace velmora
