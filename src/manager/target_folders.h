#pragma once
// Where a new download's file goes: the folder of the request, or one chosen
// by the file's extension (the category's own absolute folder, created when
// missing) with the user's download folder as the fall-back, and an optional
// subfolder inside it. Choosing never fails: every problem with a category
// folder or `downloadDir` (one that is missing, relative or protected)
// falls back silently, and the add checks the folder it gets.
//
// choose_download_folder takes a settings snapshot first, then the
// `default_folder` lock and, inside it, the settings lock; both are released
// before anything on disk is looked at. folder_file_names runs under the
// downloads lock its caller holds.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manager/download_entry.h"
#include "settings/settings.h"

namespace velmora {

class Manager;

// The first category listing the extension (lower-cased; entries compared
// exactly), else the category `other`, else none.
std::optional<Category> pick_category_for_extension(const std::vector<Category>& categories,
                                                    std::string_view extension);

// `downloadDir` when it is set and names an existing folder that is not protected, else
// `default_folder`.
std::filesystem::path base_download_folder(Manager& manager, std::filesystem::path default_folder);

// The folder for a request whose folder is blank.
std::filesystem::path choose_download_folder(Manager& manager, std::string_view extension);

// The folder with the request's subfolder in it, created with its parents; a
// subfolder that sanitizes to nothing is ignored. Fails with "Couldn't create
// the folder: " and the system's text.
std::expected<std::filesystem::path, std::string> append_subfolder(
    const std::filesystem::path& folder, std::string_view subfolder);

// The file names of every HTTP download, whatever its state, that writes
// into `folder` (compared component by component).
std::vector<std::string> folder_file_names(const DownloadMap& downloads,
                                           const std::filesystem::path& folder);

inline constexpr std::string_view protected_target_prefix =
    "Velmora doesn't save into system or program folders: ";

// When `folder` is protected (platform/protected_folders.h, links followed): the refusal, the
// prefix above and `shown`. Every folder a download is written into passes this, wherever it
// came from.
std::optional<std::string> protected_folder_refusal(const std::filesystem::path& folder,
                                                    std::string_view shown);

// Whether `path` names an existing folder (a link to one counts); false on any error.
bool is_folder(const std::filesystem::path& path);

}  // namespace velmora
