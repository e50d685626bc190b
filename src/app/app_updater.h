#pragma once
// The program's own updater on Linux. The update feed is one HTTPS address, the manifest
// `latest.json` (update_manifest.h); a package is a tar.gz of the program's whole folder (the
// `velmora` program at its top), signed in the minisign format (system/minisign.h) with the
// maker's secret key; the program holds only the public key, from its build settings.
//
// The program must live in a folder of its own named "velmora" (/opt/velmora, say): the update
// replaces that whole folder, so one shared with other programs (/usr/bin, a build's bin) is
// checked from but never installed into.
//
// A check reads the manifest and offers its version only when it is newer than the running one
// (an equal or older version is never offered) and names a package for this system at an
// https:// address. A download writes the package beside the program's folder, as
// ".<folder>.update-<version>.tar.gz", reporting every piece; checks its signature against the
// public key before anything is unpacked; then unpacks it with bsdtar into a new folder beside
// the program's, ".<folder>.update-<version>", refusing entries that climb out, links that lead
// out of the folder and a package without the program. All of that happens while the program
// runs on untouched; any fault removes what the download left and is one sentence.
//
// Installing checks the package's signature once more and swaps the new folder and the
// program's folder in one step (renameat2 with RENAME_EXCHANGE), so the folder is always one
// whole version; the old version is then removed. restart_program() starts the new version in
// this process's place with execv. Requests go over TLS checked against the system's
// certificates, or a test's certificate authority when one is configured.
//
// Blocking (network, files, bsdtar); any thread, one updater per check.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/app_update.h"
#include "net/http_client.h"

namespace velmora {

// The program's file name in its folder, in a package and after the swap.
inline constexpr std::string_view program_file_name = "velmora";

struct LinuxUpdaterConfig {
  std::string manifest_address;  // https://
  std::string public_key;        // a minisign public key in any form it is written
  std::filesystem::path program_folder;
  std::string running_version;
};

// The updater, or the sentence that says why this build can't update itself.
std::expected<std::unique_ptr<AppUpdater>, std::string> make_linux_updater(
    LinuxUpdaterConfig config, HttpClient client);

// Replaces this process with `program` and `args` (argv[1] onwards), handing on none of its
// descriptors beyond the standard three and no blocked or ignored signal; returns only when execv
// failed, with the system's reason (and the signals as they were).
std::string restart_program(const std::filesystem::path& program,
                            const std::vector<std::string>& args);

}  // namespace velmora
