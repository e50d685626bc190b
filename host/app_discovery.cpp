/*
 * Picks the program to start from the host's own folder and starts it. locate_app reads the
 * configuration, has configured_app_path turn its text into a path and checks that the path names
 * a file. A miss at any of these steps falls through to the fixed name beside the host.
 */
#include "host/app_discovery.h"

#include "core/file_checks.h"
#include "core/json/parser.h"
#include "core/process.h"
#include "core/text_file.h"

namespace velmora::host {
namespace {

// Far above any real configuration; a bigger file is not one.
constexpr std::size_t config_size_limit = 64 * 1024;

}  // namespace

std::optional<std::filesystem::path> configured_app_path(std::string_view config_text,
                                                         const std::filesystem::path& host_folder) {
  auto config = json::parse(config_text);
  if (!config || !config->is_object()) return std::nullopt;
  const json::Value* app_path = config->find("appPath");
  if (app_path == nullptr || !app_path->is_string()) return std::nullopt;
  // An absolute appPath replaces host_folder: from /opt/host, bin/velmora gives
  // /opt/host/bin/velmora, while /usr/bin/velmora stays as it is.
  return host_folder / app_path->as_string();
}

std::optional<std::filesystem::path> locate_app(const std::filesystem::path& host_program) {
  const std::filesystem::path folder = host_program.parent_path();
  if (auto text = read_text_file(folder / host_config_name, config_size_limit)) {
    if (auto configured = configured_app_path(*text, folder);
        configured && names_a_file(*configured))
      return configured;
  }
  std::filesystem::path beside = folder / app_program_name;
  if (names_a_file(beside)) return beside;
  return std::nullopt;
}

void launch_app(const std::filesystem::path& program) {
  (void)launch_detached(program, {});
}

}  // namespace velmora::host
