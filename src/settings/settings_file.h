#pragma once
// The settings file: the whole settings record as pretty JSON (write_settings_pretty), UTF-8
// without a byte-order mark and with no line break after the closing brace, which the user
// saves to move settings to another computer and loads back. Loading takes any text the
// settings reader accepts, so nothing but the content marks a settings file; a file above
// 1 MiB, one that is not UTF-8 and one that is not a settings record (a byte-order mark
// included) are refused with the sentences below. Blocking file access; no state; any thread.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/text_file.h"
#include "settings/settings.h"

namespace velmora {

inline constexpr std::string_view settings_file_name = "Velmora settings.json";
inline constexpr std::string_view settings_file_type_name = "Velmora settings";
inline constexpr std::string_view settings_file_extension = "json";
// A file of exactly this size is still read; one byte more is refused.
inline constexpr std::uintmax_t settings_file_max_bytes = 1'048'576;

inline constexpr std::string_view settings_file_too_big =
    "That file is too big to be Velmora settings.";
inline constexpr std::string_view not_a_settings_file = "That file isn't Velmora settings.";
inline constexpr std::string_view settings_file_not_utf8 = not_utf8_text;

// The record read from the file at `path`, not yet cleaned. The error is one of the sentences
// above or, when the file cannot be read, the system's message ("No such file or directory").
std::expected<Settings, std::string> read_settings_file(const std::filesystem::path& path);

// Creates the file at `path` or replaces its whole content. The error is the system's message.
std::expected<void, std::string> write_settings_file(const std::filesystem::path& path,
                                                     const Settings& settings);

}  // namespace velmora
