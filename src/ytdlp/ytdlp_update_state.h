#pragma once
// The yt-dlp updater's state file, `update.json` in the updates folder: when the last update
// check started and which version the user rolled back from (a release of exactly that name is
// never installed again).
//
// Written compact with both keys, {"lastCheck":0,"rolledBack":null}. Read leniently: unknown keys
// are ignored and the two values may come as an array in this order; anything else (a missing or
// unreadable file, text that is not such a record, a key given twice, a lastCheck that is not a
// whole number from 0, a rolledBack that is neither text nor null) reads as the default, without
// a word. A write goes through a temporary file and a rename, so a reader never sees half a file.
//
// These functions take no lock: the updater (ytdlp_updater.h) holds the one mutex that guards the
// file. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view update_state_file_name = "update.json";

struct YtdlpUpdateState {
  std::uint64_t last_check = 0;  // Unix milliseconds; 0: never
  std::optional<std::string> rolled_back;

  bool operator==(const YtdlpUpdateState&) const = default;
};

YtdlpUpdateState read_update_state_text(std::string_view text);
std::string update_state_text(const YtdlpUpdateState& state);

// The state in `folder`; the default when there is none that reads.
YtdlpUpdateState read_update_state(const std::filesystem::path& folder);
// Creates the folder when needed and replaces the file; failures are ignored.
void write_update_state(const std::filesystem::path& folder, const YtdlpUpdateState& state);

}  // namespace velmora
