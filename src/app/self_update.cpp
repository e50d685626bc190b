/*
 * Supplies the update service with its two actions, making an updater and restarting the program.
 * Both are stored as callbacks and run later, so they read the settings, the Manager and the
 * window's state at that moment. Failure to make an updater goes back to the caller as text.
 */
#include "app/self_update.h"

#include "app/app_updater.h"
#include "commands/app_update.h"
#include "net/proxy_setting.h"

namespace velmora {
namespace {

std::expected<std::unique_ptr<AppUpdater>, std::string> make_updater(const AppContext& context,
                                                                     const Manager& manager) {
  // The settings are read afresh for each updater, so a changed proxy applies from the next one
  // made.
  HttpClientOptions options =
      http_client_options(manager.snapshot_settings(), manager.secret_reader());
  options.ca_file = context.updater.test_ca_file;
  LinuxUpdaterConfig config;
  // Only the first endpoint is used; with an empty list the config keeps its default address.
  if (!context.updater.endpoints.empty())
    config.manifest_address = context.updater.endpoints.front();
  config.public_key = context.updater.public_key;
  config.program_folder = context.install_places.resources.value_or(std::filesystem::path());
  config.running_version = std::string(context.identity.version);
  return make_linux_updater(std::move(config), build_http_client(std::move(options)));
}

void restart(const AppContext& context, const SelfUpdateServices& services) {
  const auto folder = context.install_places.resources;
  std::vector<std::string> args;
  if (!services.window_showing()) args.emplace_back("--minimized");
  // A successful restart replaces the process and doesn't return, so the lines below run only on
  // failure, including the case without a program folder.
  const std::string failure = folder ? restart_program(*folder / program_file_name, args)
                                     : std::string("no program folder");
  log_update_error("update restart failed: " + failure);
  services.quit(0);
}

}  // namespace

std::shared_ptr<AppUpdateService> make_app_update_service(const AppContext& context,
                                                          SelfUpdateServices services) {
  AppUpdateService::Parts parts;
  // `services.manager` is copied here, before `services` is moved into the restart callback below;
  // the other order would copy from a moved-from value.
  parts.make_updater = [&context, find_manager = services.manager]()
      -> std::expected<std::unique_ptr<AppUpdater>, std::string> {
    // The user's proxy settings come with the Manager, which set-up registers before any
    // command or task can ask.
    auto manager = find_manager();
    if (!manager) return std::unexpected(std::string("Velmora is closing."));
    return make_updater(context, *manager);
  };
  parts.restart = [&context, services = std::move(services)] { restart(context, services); };
  parts.changelog_base = context.services.changelog_base;
  return std::make_shared<AppUpdateService>(std::move(parts));
}

}  // namespace velmora
