#pragma once
// The application's fixed configuration, built once per start before the window toolkit runs:
// the program's identity, its one window, the page's content-security policy, what the page may
// call besides the program's commands, the updater's settings, the maker's report and change-notes
// services and the icon. Nothing in it changes at run time or comes from the user's settings.
// Plain data; any thread once built.
//
// Tests of the whole program point the services at loopback servers, and only when the test
// bridge is on (VELMORA_TEST_BRIDGE): VELMORA_TEST_UPDATE_FEED and VELMORA_TEST_UPDATE_KEY replace
// the update address and key, VELMORA_TEST_CA_FILE is a certificate authority the updater trusts
// in place of the system's, and VELMORA_TEST_SERVICE replaces both services' base address, where
// a report may then go over plain http. Certificates are always checked.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_host.h"
#include "ytdlp/ytdlp_updater.h"

namespace velmora {

struct WindowConfig {
  std::string_view label = "main";
  std::string_view title = "Velmora";
  std::string_view page = "/index.html";
  int width = 1100;
  int height = 700;
  int min_width = 800;
  int min_height = 500;
  bool visible_at_creation = false;  // set-up shows it unless started with --minimized
  bool shell_handles_drops = false;  // a dropped link reaches the page as a drop event
};

// One operation of the shell's own plug-ins that the page may call ("opener|open_url").
struct PageOperation {
  std::string_view name;
  std::vector<std::string_view> allowed_prefixes;  // for addresses: what they must begin with
};

struct UpdaterConfig {
  std::vector<std::string>
      endpoints;             // the update manifest's HTTPS address; none in a build without one
  std::string public_key;    // minisign public key (Base64); empty: updates can't be checked
  std::string test_ca_file;  // tests only: the authority the updater trusts instead
};

// The maker's services besides the update feed.
struct ServiceConfig {
  std::string report_base;               // problem reports go to <report_base>/report
  std::string changelog_base;            // change notes come from <changelog_base>/changelog
  bool reports_over_plain_http = false;  // tests only: a loopback collector
  // Mixed into the computer's id in problem reports, so that it means nothing elsewhere.
  std::string machine_id_salt = "com.orbelin.velmora/problem-report";
};

struct AppContext {
  AppIdentity identity{"Velmora", "1.1.1"};
  std::string_view identifier = "com.orbelin.velmora";
  std::string_view package_name = "velmora";
  std::string_view description = "Velmora — download manager by Orbelin";
  WindowConfig window;
  std::vector<PageOperation> page_operations;
  UpdaterConfig updater;
  ServiceConfig services;
  // Where Velmora can be downloaded again; named when the system blocks one of its tools.
  std::string download_site;
  // The yt-dlp project's release feed, which keeps the program's yt-dlp current.
  YtdlpReleaseFeed ytdlp_releases;
  // The icon, by its name in the desktop's icon theme, and the folder of the program's own icon
  // theme (for a program that runs from where it was built); empty when not found.
  std::string icon_name;
  std::string icon_theme_folder;
  // The folder that holds the program, with the browser extension and its store links.
  InstallPlaces install_places;
};

// The policy before the page's script hashes and the shell's IPC address are added.
inline constexpr std::string_view base_content_policy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
    "connect-src 'self' ipc:";

// The policy header of one page response: `ipc_address` joins connect-src; a page with script
// hashes admits them (and its own scripts) for scripts.
std::string content_policy(std::string_view ipc_address,
                           std::span<const std::string_view> script_hashes);

// True when the page may call `operation` with `address` (empty for operations without one).
bool page_may_call(const AppContext& context, std::string_view operation, std::string_view address);

AppContext generate_app_context();

}  // namespace velmora
