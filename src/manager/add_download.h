#pragma once
// Adding a download: the only place where downloads are created. The caller
// names a cached probe result and one of its choices (DownloadRequest);
// add_from_probe checks, in this order, the probe, the choice, the folder
// (the request's, else one chosen by the file's extension), the subfolder,
// the cut section and the duplicate rule, and the first failure ends the add
// with its CommandError and nothing kept. Then it builds the job (an HTTP job
// for a plain file's "file" choice, else a media job) and the record, keeps
// the link's cookies for the download, saves it and puts it into the list,
// announces it and runs the queue pump. A password written into the link of
// an HTTP download is first kept in the secret store under the new id
// (link_password.h); a store that refuses it ends the add with
// keyring_refused_message.
//
// Locks: the probe cache for the look-up; `downloads` from the duplicate
// rule to the insert and its announcement, so two adds of the same link and
// label can not both pass and a new HTTP download's file name stays unique
// among the list's; the settings, probe contexts, download cookies and store
// are each taken inside it. The pump runs after `downloads` is released.
// Any thread; the add touches the disk (folder checks) and the secret store
// (with no lock held) but never the network.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "manager/command_error.h"
#include "manager/download_request.h"
#include "manager/manager.h"

namespace velmora {

inline constexpr std::string_view probe_expired_message =
    "This link's details expired. Find formats again.";
inline constexpr std::string_view unknown_option_message = "Unknown quality option.";
inline constexpr std::string_view folder_not_found_prefix = "Folder not found: ";
inline constexpr std::string_view bad_section_message =
    "Choose a start time before the end time, within the video.";

// 128, 192 or 320 as asked; anything else, or nothing, gives 192.
std::uint32_t mp3_bitrate_for(std::optional<std::uint32_t> requested);

// "MP3 <bitrate> kbps" for the option `mp3`, else the option's own label.
std::string choice_label(const ProbeOption& option, std::uint32_t bitrate);

// How a duplicate's state is named in the refusal; none for `cancelled`,
// which never counts as a duplicate.
std::optional<std::string_view> duplicate_state_words(DownloadState state);

// Called with a new download's id under `downloads`, before the download is
// announced, so that a caller who follows its updates misses none. It must
// only note the id (one short lock of its own at most).
using AddedHook = std::function<void(std::uint64_t id)>;

// The new download's record as it is after the pump ran (it may already be
// downloading), or why nothing was added.
std::expected<DownloadInfo, CommandError> add_from_probe(const std::shared_ptr<Manager>& manager,
                                                         const DownloadRequest& request,
                                                         const AddedHook& on_added = {});

// The same add for a probe result the caller holds itself, not looked up in the probe cache: a
// caller that probes and adds one item after another (a subscription check) never loses a result
// that other probes pushed out of the cache meanwhile. `request.probe_id` names only the probe's
// link context.
std::expected<DownloadInfo, CommandError> add_from_held_probe(
    const std::shared_ptr<Manager>& manager, ProbeResult probe, const DownloadRequest& request);

}  // namespace velmora
