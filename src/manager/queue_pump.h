#pragma once
// The queue pump: the only place where downloads start. pump_queue fills the
// free places up to `maxConcurrent` with `queued` downloads of running
// queues, lowest (queue position, id) first, each under a new JobControl
// charged to the global, hourly and own limiters, and hands each start to the
// job runner on a thread of its own, which pumps again when the run ends.
// Then the completion pass looks for
// running queues that have run dry since the last pump and calls the
// queue-finished hook once for each (the queue `main` keeps running; every
// other one stops).
//
// Any thread may pump at any time. Starting happens entirely under
// `downloads`, so a download never starts twice and the pump alone never
// exceeds the limit; the completion pass nests downloads -> running queues ->
// busy queues and calls the hook after releasing all three. Once the Manager
// is closing the pump does nothing.

#include <cstdint>
#include <memory>
#include <ranges>
#include <utility>

#include "manager/manager.h"

namespace velmora {

// (queue position, id) of every `queued` download whose queue is running, in
// the map's order; a lazy view over `downloads` that refers to both
// arguments, so both must outlive it.
inline auto select_queued_candidates(const DownloadMap& downloads, const QueueSet& running) {
  return downloads | std::views::filter([&running](const auto& item) {
           const DownloadInfo& info = item.second.info;
           return info.state == DownloadState::queued && running.contains(info.queue);
         }) |
         std::views::transform([](const auto& item) {
           return std::pair<std::int64_t, std::uint64_t>(item.second.queue_pos, item.first);
         });
}

void pump_queue(const std::shared_ptr<Manager>& manager);

}  // namespace velmora
