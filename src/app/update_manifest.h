#pragma once
// The update feed's manifest, `latest.json`: what the newest version is and where its package
// for each system lies.
//
//   {"version": "1.2.0", "notes": "...", "pub_date": "2025-06-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../velmora-1.2.0-linux-x86_64.tar.gz",
//                                   "signature": "<the package's .minisig, or its Base64>"}}}
//
// `version` and `platforms` are required, `notes` and `pub_date` may be missing or null; unknown
// keys are skipped and a key given twice refuses the manifest. Only this system's platform entry
// is read (the entries of other systems may look as they like); it needs `url` and `signature`.
// The manifest comes from outside: every fault is one sentence, nothing else happens.
//
// Pure functions; any thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/value.h"

namespace velmora {

struct UpdatePackageEntry {
  std::string url;
  std::string signature;
};

struct UpdateManifest {
  std::string version;
  std::optional<std::string> notes;
  json::Value platforms;  // an object, by platform key

  // The entry for `platform`, or the sentence that says why there is none.
  std::expected<UpdatePackageEntry, std::string> package_for(std::string_view platform) const;
};

// "linux-x86_64", "linux-aarch64", ...: this build's key in the manifest's platforms.
std::string_view update_platform_key();

std::expected<UpdateManifest, std::string> read_update_manifest(std::string_view body);

}  // namespace velmora
