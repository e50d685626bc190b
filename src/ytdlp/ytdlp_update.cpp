/*
 * Carries one update check from the time stamp to the selected copy. check_ytdlp_update takes the
 * change lock and asks for the current version, update_ytdlp decides and verifies, and install
 * does the work on disk. The downloaded archive stays in memory until its checksum and the version
 * name have passed, so a refused release writes nothing to the updates folder. Each failure
 * returns at once as a result with its sentence.
 */
#include "ytdlp/ytdlp_update.h"

#include <algorithm>
#include <cerrno>
#include <expected>
#include <system_error>

#include "core/system_message.h"
#include "diagnostics/raw_file.h"
#include "media/sidecar_paths.h"
#include "net/net_error.h"
#include "net/response_body.h"
#include "net/status_text.h"
#include "system/digest.h"
#include "ytdlp/new_copy_test_run.h"
#include "ytdlp/release_archive.h"
#include "ytdlp/ytdlp_copies.h"
#include "ytdlp/ytdlp_release.h"
#include "ytdlp/ytdlp_versions.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Kind = YtdlpCheckResult::Kind;

YtdlpCheckResult failed(std::string message) {
  return {Kind::failed, std::move(message)};
}

// The whole body of a GET, or the HTTP client's sentence for why there is none.
std::expected<std::string, std::string> fetch(const HttpClient& client, std::string url,
                                              HeaderList headers, const YtdlpUpdater& updater) {
  auto address = request_url(url);
  if (!address) return std::unexpected(describe_network_error(address.error()));
  // The callback lets close() on the updater stop a transfer under way. It holds a reference, so
  // the updater must outlive the request.
  auto response = client.send({.url = std::move(*address),
                               .headers = std::move(headers),
                               .cancelled = [&updater] { return updater.closing(); }});
  if (!response) return std::unexpected(describe_network_error(response.error()));
  // An error status is turned into its text here, before the body is read, so an error page is
  // never parsed as a release or hashed as an archive.
  if (response->status() >= 400 && response->status() <= 599) {
    return std::unexpected(status_text(response->status()));
  }
  auto body = read_response_body(*response);
  if (!body) return std::unexpected(describe_network_error(body.error()));
  return std::move(*body);
}

// Steps from the written archive to the selected copy.
YtdlpCheckResult install(const YtdlpUpdater& updater, const std::string& tag,
                         std::string_view archive_bytes) {
  // The tag becomes part of three paths, so the caller must have passed it through
  // is_valid_version_name. For "2025.10.22" they are "2025.10.22.tmp", "2025.10.22.zip" and
  // "2025.10.22".
  const fs::path& folder = updater.folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return failed(ec.message());
  const fs::path staging = folder / (tag + ".tmp");
  // An interrupted install of the same version may have left files here, which would otherwise mix
  // with the new ones.
  fs::remove_all(staging, ec);
  // create_directory returns false without setting an error when the folder already exists, hence
  // the separate EEXIST text.
  if (!fs::create_directory(staging, ec)) return failed(ec ? ec.message() : system_message(EEXIST));

  const fs::path archive = folder / (tag + ".zip");
  if (!write_whole_file(archive.c_str(), archive_bytes, 0600)) return failed(system_message(errno));
  const bool unpacked = unpack_release_archive(archive, staging);
  // Deleted before the outcome is looked at, so the archive goes on success and on failure alike.
  fs::remove(archive, ec);
  if (!unpacked) {
    fs::remove_all(staging, ec);
    return failed("Couldn't unpack the update.");
  }
  // A returned value is the reason the run failed; an empty optional means the copy started
  // correctly.
  if (auto detail = test_run_new_copy(staging / copy_program_name, tag, updater.timings())) {
    fs::remove_all(staging, ec);
    return failed("The new version didn't start correctly (" + *detail +
                  "); keeping the current one.");
  }
  // Marked while still in staging, so the final folder has its marker from the moment the rename
  // makes it appear.
  if (auto error = write_verified_marker(staging)) return failed(*error);

  const fs::path final_folder = folder / tag;
  // A rename can't replace a folder that has contents. If this removal falls short, the rename
  // fails and reports it, since it sets ec anew.
  fs::remove_all(final_folder, ec);
  fs::rename(staging, final_folder, ec);
  if (ec) return failed(ec.message());
  // The override needs the path after the rename; the staging path no longer exists.
  set_ytdlp_override(final_folder / copy_program_name);
  prune_verified_copies(folder);
  return {Kind::updated, tag};
}

}  // namespace

void write_json(json::Writer& w, const YtdlpCheckResult& result) {
  // Indexed by the enum's value, so the order must match Kind: failed is 3 and picks "failed".
  constexpr std::string_view names[] = {"upToDate", "updated", "skipped", "failed"};
  w.begin_object()
      .field("result", names[static_cast<std::size_t>(result.kind)])
      .field(result.kind == Kind::failed ? "message" : "version", result.text)
      .end_object();
}

YtdlpCheckResult update_ytdlp(YtdlpUpdater& updater, const HttpClient& client,
                              const YtdlpUpdateState& state, std::string_view current) {
  HeaderList accept;
  accept.add("Accept", "application/vnd.github+json");
  auto body = fetch(client, updater.feed().latest_release_url, std::move(accept), updater);
  if (!body) return failed("Couldn't reach GitHub: " + body.error());
  auto release = read_release(*body);
  if (!release) return failed("Unexpected answer from GitHub: " + release.error());
  const std::string& tag = release->tag_name;

  // Equal versions also end here: "2025.10.22" against "2025.10.22" is not newer. The text is the
  // current version, not the release's.
  if (!compare_versions(tag, current)) return {Kind::up_to_date, std::string(current)};
  // An exact text match, so a release with any other tag is offered again after a roll-back.
  if (state.rolled_back == tag) return {Kind::skipped, tag};

  const YtdlpAsset* asset = find_linux_asset(release->assets);
  if (asset == nullptr) return failed("The release has no Linux build.");
  auto expected = parse_sha256_digest(asset->digest.value_or(""));
  if (!expected) return failed("The release has no checksum; not installing it.");
  const std::string& prefix = updater.feed().download_prefix;
  // Every string starts with an empty prefix, so an unset one must be refused on its own or it
  // would let each address through.
  if (prefix.empty() || !asset->browser_download_url.starts_with(prefix)) {
    return failed("Unexpected download address; not installing it.");
  }

  auto archive = fetch(client, asset->browser_download_url, {}, updater);
  if (!archive) return failed("Download failed: " + archive.error());
  // The bytes hashed here are the same ones install writes, with no second read in between.
  if (hash_sha256_hex(*archive) != *expected) {
    return failed("The download doesn't match its published checksum; not installing it.");
  }
  if (!is_valid_version_name(tag)) return failed("Unexpected version name; not installing it.");
  return install(updater, tag, *archive);
}

YtdlpCheckResult check_ytdlp_update(YtdlpUpdater& updater, const HttpClient& client,
                                    std::int64_t now_ms) {
  // Clamped first because casting -1 to unsigned would give 18446744073709551615, a check time far
  // in the future.
  const auto now = static_cast<std::uint64_t>(std::max<std::int64_t>(now_ms, 0));
  // Needs only the state mutex, so the time is stamped even while another check holds the change
  // lock.
  updater.change_state([now](YtdlpUpdateState& state) { state.last_check = now; });
  auto changes = updater.hold_changes();
  // Read again under the lock: a roll-back may have ended while this check waited for it.
  const YtdlpUpdateState state = updater.read_state();
  // Asked under the lock, so no roll-back can switch the copy between this answer and the
  // comparison.
  const std::string current =
      run_helper_with_retry("yt-dlp", {"--version"}, updater.timings().tools).value_or("");
  return update_ytdlp(updater, client, state, current);
}

// Takes the lock itself, so a caller already holding it must use the three-argument overload
// instead.
void select_ytdlp_copy(YtdlpUpdater& updater) {
  auto changes = updater.hold_changes();
  select_ytdlp_copy(updater.folder(), updater.base_version(), updater.read_state().rolled_back);
}

}  // namespace velmora
