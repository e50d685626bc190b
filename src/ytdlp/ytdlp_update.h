#pragma once
// The yt-dlp self-update: one check asks the project's release feed for its latest release and,
// when it is newer than the copy in use and not the version the user rolled back from, installs
// it as an updated copy and makes it the copy in use.
//
// An install goes step by step, and the first step that fails ends the check with its sentence
// while the copy in use stays selected: the release record is read; its Linux build
// ("yt-dlp_linux.zip", release_archive.h) must carry a published SHA-256 `digest`, and its
// download address must begin with the feed's download prefix; the archive is downloaded whole
// into memory (over verified TLS, as every request of the program) and must match that checksum;
// the version name must be fit for a folder name. Then, in the updates folder, the archive is
// written beside a fresh staging folder "<version>.tmp", unpacked into it and deleted, the new
// copy is test-run (new_copy_test_run.h), marked verified, renamed to "<version>", selected
// (sidecar_paths.h) and the copies older than the two newest are pruned (ytdlp_copies.h).
//
// check_ytdlp_update stamps the check's time into the state first, so a check that fails still
// counts as done, and then, holding the updater's change lock (so two checks never install at
// once), asks the copy in use for its version and runs the update. update.json, the copies and
// the override are the only shared things changed.
//
// Blocking (network, child processes); any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/writer.h"
#include "net/http_client.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

struct YtdlpCheckResult {
  enum class Kind : std::uint8_t { up_to_date, updated, skipped, failed };
  Kind kind = Kind::failed;
  // The version (up to date: the copy in use's, empty when it gave none; updated: the one
  // installed; skipped: the release's), or for a failure the sentence for the user.
  std::string text;

  bool operator==(const YtdlpCheckResult&) const = default;
};

// {"result":"upToDate","version":…}, "updated", "skipped", or {"result":"failed","message":…}.
void write_json(json::Writer& w, const YtdlpCheckResult& result);

// One whole check at `now_ms` (Unix milliseconds).
YtdlpCheckResult check_ytdlp_update(YtdlpUpdater& updater, const HttpClient& client,
                                    std::int64_t now_ms);

// The update after the version question; the caller holds the updater's change lock.
YtdlpCheckResult update_ytdlp(YtdlpUpdater& updater, const HttpClient& client,
                              const YtdlpUpdateState& state, std::string_view current);

// Chooses the copy to run from the verified copies, the shipped copy's version as far as it is
// known and the version rolled back from (ytdlp_copies.h), under the change lock.
void select_ytdlp_copy(YtdlpUpdater& updater);

}  // namespace velmora
