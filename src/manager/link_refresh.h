#pragma once
// Giving a stopped HTTP download a fresh link (file hosts' links expire), and
// the recapture wait: the one download for which the program waits for the
// browser extension to catch a fresh link, matched by file name.
//
// refresh_job_url changes the download under `downloads` and commits it
// (the secret store, for a password in the new link, is reached before, with
// no lock held, and its entry is put back when the download can no longer
// take the link), then, after releasing it, replaces the download's cookies when new ones
// came with the link, ends any recapture wait and resumes the download
// (which runs the pump). The recapture slot has a lock of its own, taken
// alone. Any thread.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cookie.h"
#include "manager/command_error.h"
#include "manager/manager.h"

namespace velmora {

inline constexpr std::string_view download_gone_message = "That download is no longer in the list.";
inline constexpr std::string_view pause_before_refresh_message =
    "Pause the download first, then refresh its link.";
inline constexpr std::string_view media_finds_links_message =
    "Video and audio downloads find fresh links by themselves: just resume it.";

// How long a recapture waits for the browser to catch the fresh link.
inline constexpr std::chrono::seconds recapture_wait_time{600};

// Sets the trimmed http(s) link on a queued, paused or failed HTTP download
// (its part file, segments, validator and size stay), logs "Link refreshed",
// and resumes it; with `cookies` they replace the download's own. A password
// in the link replaces the download's in the secret store (a store that
// refuses it changes nothing and fails with keyring_refused_message); a link
// without one takes the old one away; a refusal leaves the store's entry as it
// was. The reply is the download's record as
// it is afterwards.
std::expected<DownloadInfo, CommandError> refresh_job_url(
    const std::shared_ptr<Manager>& manager, std::uint64_t id, std::string_view link,
    std::optional<std::vector<Cookie>> cookies = std::nullopt);

// Waits for a fresh link for HTTP download `id`, replacing any earlier wait:
// its title in lower case is the file name to catch, for 600 seconds.
std::expected<void, CommandError> set_recapture_wait(Manager& manager, std::uint64_t id);

// The id of the download waiting for a link with this file name (compared in
// lower case), when its wait has not run out; the wait ends with the match.
std::optional<std::uint64_t> take_recapture_wait(Manager& manager, std::string_view file_name);

}  // namespace velmora
