#pragma once
// The one stop counter shared by every site crawl of the program. Starting a crawl bumps it
// and keeps the new value as that crawl's generation; a stop bumps it too. A crawl goes on
// only while the counter still equals its generation, so a stop, or a newer crawl, ends every
// older crawl at its next batch and silences its progress. All members are atomic and may be
// called from any thread.

#include <atomic>
#include <cstdint>

namespace velmora {

class GrabberStop {
 public:
  // Ends every running crawl and returns the generation of the one about to start.
  std::uint64_t begin_crawl() { return counter_.fetch_add(1) + 1; }
  // Ends every running crawl.
  void stop() { counter_.fetch_add(1); }
  bool is_current(std::uint64_t generation) const { return counter_.load() == generation; }

 private:
  std::atomic<std::uint64_t> counter_{0};
};

}  // namespace velmora
