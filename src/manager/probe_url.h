#pragma once
// The link probe as the Manager runs it: what a link points to, found before
// it is added, and kept in the probe cache for the add that names it.
//
// probe_link trims and checks the link (http or https only, no DRM streaming
// service), picks the link's context (the caller's, else the one kept for the
// link, else none) and keeps it under the probe id, starts the media probe as
// a task of its own and meanwhile asks the server for the first byte with the
// page, cookies and site login of the link. A plain file cancels the media
// probe and gives one "Original file" choice; a 401 cancels it too and gives
// "login_required:" and the host; a web page, a streaming playlist, a failed
// request or an unexpected status leave the answer to the media probe. Every
// result goes into the probe cache; a failure leaves the cache alone.
//
// Blocks the calling thread (a command, a pipe connection, a list or
// subscription task) for the probe; any number may run at once. No Manager
// lock is held across the network wait.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/remote_file_probe.h"
#include "manager/link_context.h"
#include "manager/manager.h"
#include "manager/probe_result.h"

namespace velmora {

// The probe result of a plain file: its one "Original file" choice and the
// plain-file part. A password in the link or the fetched address moves to
// the result's `link_password`.
ProbeResult plain_file_result(std::string probe_id, std::string link, FileProbe file);

std::expected<ProbeResult, std::string> probe_link(Manager& manager, const std::string& probe_id,
                                                   std::string_view link,
                                                   std::optional<LinkContext> context,
                                                   std::optional<std::uint32_t> item);

// `letter` followed by the next value of one process-wide counter that starts
// at 1 and is shared by every letter: "p" for the window's probes, "b" and
// "l" for the probes of batch and list adds. No two ids of a run are equal.
std::string next_probe_id(char letter = 'p');

// The window's probe: a new probe id, no context of the caller's.
std::expected<ProbeResult, std::string> probe_url(Manager& manager, std::string_view url,
                                                  std::optional<std::uint32_t> item);

}  // namespace velmora
