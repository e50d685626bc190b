#pragma once
// Moving downloads between queues and along the queue order. A queue only
// decides when a download starts, so a move is allowed in every state and a
// running download keeps running. The queue order is one order over every
// queue: (queue position, id), lowest first.
//
// Each change happens under `downloads` and goes through the commit step;
// move_to_queue runs the pump after releasing it, since the new queue may be
// running with free places. Any thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "manager/command_error.h"
#include "manager/manager.h"

namespace velmora {

inline constexpr std::string_view unknown_queue_message = "That queue doesn't exist.";

// Puts download `id` into the queue of that id, which the settings must list
// (checked first, whether or not the download exists); replies the download's
// record, or "That download is no longer in the list.".
std::expected<DownloadInfo, CommandError> move_to_queue(const std::shared_ptr<Manager>& manager,
                                                        std::uint64_t id,
                                                        std::string_view queue_id);

// Among the queued and paused downloads of every queue, in queue order, swaps
// the queue position of download `id` with that of its neighbour one place
// earlier (delta below 0) or later (delta above 0); with a delta of 0 it is its
// own neighbour and goes through the commit step twice, its position kept.
// Nothing happens at either end of the order or for a download in another state.
void move_download(Manager& manager, std::uint64_t id, std::int64_t delta);

}  // namespace velmora
