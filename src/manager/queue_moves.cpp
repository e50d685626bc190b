/*
 * Changes which queue a download is in, or its place in the order, under the downloads lock and
 * commits each entry it touches. A change of queue is checked against a settings snapshot first,
 * and its reply is read after the pump call. A move along the order sorts the movable downloads
 * and swaps two positions, so no other entry is renumbered.
 */
#include "manager/queue_moves.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "manager/commit.h"
#include "manager/link_refresh.h"
#include "manager/manager_parts.h"
#include "manager/queue_pump.h"

namespace velmora {
namespace {

bool can_move(DownloadState state) {
  return state == DownloadState::queued || state == DownloadState::paused;
}

// The position is held both in the entry and in its info; both are set before the commit so that
// they never differ there.
void set_queue_pos(Manager& manager, DownloadEntry& entry, std::int64_t queue_pos) {
  entry.queue_pos = queue_pos;
  entry.info.queue_pos = queue_pos;
  commit_download(manager, entry);
}

}  // namespace

std::expected<DownloadInfo, CommandError> move_to_queue(const std::shared_ptr<Manager>& manager,
                                                        std::uint64_t id,
                                                        std::string_view queue_id) {
  const Settings settings = manager->snapshot_settings();
  if (std::ranges::none_of(settings.queues,
                           [&](const Queue& queue) { return queue.id == queue_id; })) {
    return std::unexpected(
        command_error(CommandErrorCode::error, std::string(unknown_queue_message)));
  }
  {
    auto downloads = ManagerParts::downloads(*manager).lock();
    if (auto it = downloads->find(id); it != downloads->end()) {
      it->second.info.queue = std::string(queue_id);
      commit_download(*manager, it->second);
    }
  }
  pump_queue(manager);
  // The record is looked up afresh, so a download that was missing above and one removed since the
  // lock was released end in the same error.
  auto info = manager->get_download_info(id);
  if (!info) {
    return std::unexpected(
        command_error(CommandErrorCode::error, std::string(download_gone_message)));
  }
  return std::move(*info);
}

void move_download(Manager& manager, std::uint64_t id, std::int64_t delta) {
  auto downloads = ManagerParts::downloads(manager).lock();
  std::vector<std::pair<std::int64_t, std::uint64_t>> order;
  for (const auto& [other, entry] : *downloads) {
    // Downloads in other states are no neighbours: a running one between two queued ones keeps its
    // position while those two swap around it.
    if (can_move(entry.info.state)) order.emplace_back(entry.queue_pos, other);
  }
  // Pairs sort by position, then by id. With download 7 at position 1, 4 at 2 and 9 at 3, moving 9
  // by -1 puts 9 at 2 and 4 at 3; a delta of -5 does the same, as only its sign counts.
  std::ranges::sort(order);
  auto here = std::ranges::find(order, id, &std::pair<std::int64_t, std::uint64_t>::second);
  if (here == order.end()) return;
  // A delta of 0 makes the download its own neighbour: it is committed twice, unchanged.
  auto there = delta < 0   ? (here == order.begin() ? order.end() : std::prev(here))
               : delta > 0 ? std::next(here)
                           : here;
  // end() stands for no neighbour: stepping past the last element gives it, and the first element
  // is handled apart because stepping before begin() is undefined.
  if (there == order.end()) return;
  DownloadEntry& moved = downloads->at(id);
  DownloadEntry& neighbour = downloads->at(there->second);
  // Kept aside because the first call below overwrites it.
  const std::int64_t moved_pos = moved.queue_pos;
  set_queue_pos(manager, moved, neighbour.queue_pos);
  set_queue_pos(manager, neighbour, moved_pos);
}

}  // namespace velmora
