/*
 * Reads the update feed's answer in two stages. read_update_manifest checks the outer shape and
 * keeps the platforms as raw JSON; package_for later picks one platform's entry and reads only
 * that, so a malformed entry for another system does no harm here.
 */
#include "app/update_manifest.h"

#include <fmt/format.h>

#include "core/json/record_reader.h"
#include "core/unicode.h"

namespace velmora {
namespace {

json::Status read_manifest(const json::Value& value, UpdateManifest& manifest) {
  // The date is read into a local and dropped, since UpdateManifest has no field for it.
  std::optional<std::string> pub_date;
  json::RecordReader reader("struct Manifest");
  reader.required("version", manifest.version)
      .optional("notes", manifest.notes)
      .optional("pub_date", pub_date)
      .required("platforms", manifest.platforms);
  if (auto status = reader.read(value); !status) return status;
  // The field takes a raw JSON value, so its kind is checked by hand; package_for looks keys up in
  // it and relies on this.
  if (!manifest.platforms.is_object()) {
    return std::unexpected(json::invalid_type(manifest.platforms, "a map"));
  }
  return {};
}

json::Status read_entry(const json::Value& value, UpdatePackageEntry& entry) {
  json::RecordReader reader("struct Platform");
  reader.required("url", entry.url).required("signature", entry.signature);
  return reader.read(value);
}

}  // namespace

// Chosen when the program is built, not when it runs: a 32-bit x86 build on a 64-bit system still
// asks for the i686 package.
std::string_view update_platform_key() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#else
  return "linux-unknown";
#endif
}

std::expected<UpdatePackageEntry, std::string> UpdateManifest::package_for(
    std::string_view platform) const {
  const json::Value* found = platforms.find(platform);
  if (found == nullptr) {
    return std::unexpected(
        fmt::format("The update offers no package for this system ({}).", platform));
  }
  UpdatePackageEntry entry;
  if (auto status = read_entry(*found, entry); !status) {
    return std::unexpected(fmt::format("The update's entry for {} can't be read: {}", platform,
                                       status.error().text()));
  }
  return entry;
}

std::expected<UpdateManifest, std::string> read_update_manifest(std::string_view body) {
  auto manifest = json::read_document<UpdateManifest>(
      body, {.duplicates = json::DuplicateKeys::refuse}, read_manifest);
  if (!manifest) {
    return std::unexpected("The update feed's answer can't be read: " + manifest.error().text());
  }
  // " 1.2.0 " becomes "1.2.0"; a version of white space alone becomes empty and is still returned.
  manifest->version = std::string(unicode::trim_white_space(manifest->version));
  return std::move(*manifest);
}

}  // namespace velmora
