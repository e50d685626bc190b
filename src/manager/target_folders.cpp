/*
 * Decides which folder a download is saved in and lists the file names that downloads already use
 * there. choose_download_folder first settles a base folder, the configured one if usable or else
 * the default, and then prefers the folder of the category that matches the extension. An unusable
 * folder there leads to a fallback, whereas append_subfolder reports its failure to the caller.
 */
#include "manager/target_folders.h"

#include <system_error>

#include "core/unicode.h"
#include "manager/file_names.h"
#include "manager/manager.h"
#include "manager/manager_parts.h"
#include "platform/protected_folders.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The folder itself, made with its parents when missing; none when that fails.
std::optional<fs::path> existing_or_created(const fs::path& folder) {
  if (is_folder(folder)) return folder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !is_folder(folder)) return std::nullopt;
  return folder;
}

// Empty and "." components say nothing: a/b/ and a/./b are a/b.
std::vector<fs::path> meaningful_components(const fs::path& path) {
  std::vector<fs::path> out;
  for (const fs::path& part : path) {
    // A leading "." is kept, so "./a" differs from "a". The comparison is by text alone: ".." and
    // symbolic links are not resolved.
    if (part.empty() || (part == "." && !out.empty())) continue;
    out.push_back(part);
  }
  return out;
}

}  // namespace

std::optional<Category> pick_category_for_extension(const std::vector<Category>& categories,
                                                    std::string_view extension) {
  // Only the wanted extension is lower-cased; the listed ones are compared as stored, so they must
  // be lower case to match.
  const std::string wanted = unicode::to_lower(extension);
  for (const Category& category : categories) {
    for (const std::string& listed : category.extensions) {
      if (listed == wanted) return category;
    }
  }
  // A second pass, so `other` is chosen only when no category lists the extension, wherever it
  // stands in the list.
  for (const Category& category : categories) {
    if (category.id == "other") return category;
  }
  return std::nullopt;
}

fs::path base_download_folder(Manager& manager, fs::path default_folder) {
  std::optional<std::string> download_dir = ManagerParts::settings(manager).lock()->download_dir;
  // The configured folder must exist already: unlike a category's folder, it is not created when
  // missing.
  if (download_dir && is_folder(*download_dir) && !is_protected_folder(*download_dir))
    return fs::path(*download_dir);
  return default_folder;
}

fs::path choose_download_folder(Manager& manager, std::string_view extension) {
  const Settings settings = manager.snapshot_settings();
  fs::path base;
  {
    // Stays locked while base_download_folder takes the settings lock, so code that needs both
    // must lock them in this order.
    auto default_folder = ManagerParts::default_folder(manager).lock();
    base = base_download_folder(manager, *default_folder);
  }
  const auto category = pick_category_for_extension(settings.categories, extension);
  if (category && category->folder && !category->folder->empty()) {
    const fs::path folder(*category->folder);
    // Checked before anything is made there.
    if (folder.is_absolute() && !is_protected_folder(folder)) {
      if (auto usable = existing_or_created(folder)) return *usable;
    }
  }
  return base;
}

std::expected<fs::path, std::string> append_subfolder(const fs::path& folder,
                                                      std::string_view subfolder) {
  const std::string name = sanitize_file_name(subfolder);
  // A name with nothing left after cleaning means the folder itself, which is returned without
  // being created or checked.
  if (name.empty()) return folder;
  const fs::path path = folder / name;
  std::error_code ec;
  fs::create_directories(path, ec);
  // No error but no folder either is turned into an error here, so both cases fail with a message.
  if (!ec && !is_folder(path)) ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return std::unexpected("Couldn't create the folder: " + ec.message());
  return path;
}

// Takes no lock of its own, so the caller must keep the map from changing meanwhile. Media jobs
// are passed over.
std::vector<std::string> folder_file_names(const DownloadMap& downloads, const fs::path& folder) {
  const auto wanted = meaningful_components(folder);
  std::vector<std::string> names;
  for (const auto& [id, entry] : downloads) {
    const auto* file = std::get_if<FileJob>(&entry.job);
    if (file && meaningful_components(file->dir) == wanted) names.push_back(file->file_name);
  }
  return names;
}

std::optional<std::string> protected_folder_refusal(const fs::path& folder,
                                                    std::string_view shown) {
  if (!is_protected_folder(folder)) return std::nullopt;
  return std::string(protected_target_prefix) + std::string(shown);
}

bool is_folder(const std::filesystem::path& path) {
  std::error_code ec;
  // With an error code passed in, a missing or unreadable path gives false instead of throwing.
  return std::filesystem::is_directory(path, ec);
}

}  // namespace velmora
