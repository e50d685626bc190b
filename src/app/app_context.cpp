#include "app/app_context.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "core/test_knobs.h"
#include "platform/autostart.h"

namespace velmora {
namespace {

// The icon theme that a build or an installation puts beside the program: bin/../share/icons.
std::string own_icon_theme_folder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto folder = exe.parent_path().parent_path() / "share" / "icons";
  return std::filesystem::is_directory(folder, ec) ? folder.string() : std::string();
}

// The loopback stand-ins of a test of the whole program; nothing without the test bridge.
void apply_test_services(AppContext& context) {
  const TestKnobs knobs = read_test_knobs();
  if (knobs.update_feed) context.updater.endpoints = {*knobs.update_feed};
  if (knobs.update_key) context.updater.public_key = *knobs.update_key;
  if (knobs.ca_file) context.updater.test_ca_file = *knobs.ca_file;
  if (const auto& service = knobs.service) {
    context.services.report_base = *service;
    context.services.changelog_base = *service;
    context.services.reports_over_plain_http = true;
  }
}

}  // namespace

std::string content_policy(std::string_view ipc_address,
                           std::span<const std::string_view> script_hashes) {
  std::string policy = fmt::format("{} {}", base_content_policy, ipc_address);
  if (!script_hashes.empty()) {
    policy += "; script-src 'self'";
    for (std::string_view hash : script_hashes)
      policy += fmt::format(" {}", hash);
  }
  return policy;
}

bool page_may_call(const AppContext& context, std::string_view operation,
                   std::string_view address) {
  auto it = std::ranges::find(context.page_operations, operation, &PageOperation::name);
  if (it == context.page_operations.end()) return false;
  if (it->allowed_prefixes.empty()) return true;
  return std::ranges::any_of(it->allowed_prefixes,
                             [&](std::string_view prefix) { return address.starts_with(prefix); });
}

AppContext generate_app_context() {
  AppContext context;
  context.page_operations.push_back(
      {"opener|open_url", {"mailto:", "tel:", "http://", "https://"}});
  std::string endpoint = VELMORA_UPDATE_ENDPOINT;
  if (!endpoint.empty()) context.updater.endpoints.push_back(endpoint);
  context.updater.public_key = VELMORA_UPDATE_PUBKEY;
  context.services.report_base = VELMORA_REPORT_SERVICE;
  context.services.changelog_base = VELMORA_CHANGELOG_SERVICE;
  context.download_site = VELMORA_DOWNLOAD_SITE;
  context.ytdlp_releases = {VELMORA_YTDLP_RELEASE_FEED, VELMORA_YTDLP_DOWNLOAD_PREFIX};
  context.icon_name = std::string(context.identifier);
  context.icon_theme_folder = own_icon_theme_folder();
  if (auto program = running_program_path())
    context.install_places.resources = program->parent_path();
  apply_test_services(context);
  return context;
}

}  // namespace velmora
