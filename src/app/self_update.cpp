#include "app/self_update.h"

#include "app/app_update_task.h"
#include "app/app_updater.h"
#include "commands/app_update.h"
#include "net/proxy_setting.h"

namespace velmora {
namespace {

std::expected<std::unique_ptr<AppUpdater>, std::string> make_updater(const App& app,
                                                                     const Manager& manager) {
  const AppContext& context = app.context();
  HttpClientOptions options =
      http_client_options(manager.snapshot_settings(), manager.secret_reader());
  options.ca_file = context.updater.test_ca_file;
  LinuxUpdaterConfig config;
  if (!context.updater.endpoints.empty())
    config.manifest_address = context.updater.endpoints.front();
  config.public_key = context.updater.public_key;
  config.program_folder = context.install_places.resources.value_or(std::filesystem::path());
  config.running_version = std::string(context.identity.version);
  return make_linux_updater(std::move(config), build_http_client(std::move(options)));
}

void restart(App& app) {
  const auto folder = app.context().install_places.resources;
  std::vector<std::string> args;
  MainWindow* window = app.main_window();
  if (window == nullptr || !window->visible()) args.emplace_back("--minimized");
  const std::string failure = folder ? restart_program(*folder / program_file_name, args)
                                     : std::string("no program folder");
  log_update_error("update restart failed: " + failure);
  app.quit(0);
}

}  // namespace

std::shared_ptr<AppUpdateService> make_app_update_service(App& app) {
  AppUpdateService::Parts parts;
  parts.make_updater = [&app]() -> std::expected<std::unique_ptr<AppUpdater>, std::string> {
    // The user's proxy settings come with the Manager, which set-up registers before any
    // command or task can ask.
    auto manager = app.states().find<Manager>();
    if (!manager) return std::unexpected(std::string("Velmora is closing."));
    return make_updater(app, *manager);
  };
  parts.restart = [&app] { restart(app); };
  parts.changelog_base = app.context().services.changelog_base;
  return std::make_shared<AppUpdateService>(std::move(parts));
}

void start_self_update(App& app, std::shared_ptr<Manager> manager) {
  watch_app_updates({app.app_update_service(), std::move(manager), app.events(), app.notifier(),
                     app.states(), std::string(app.context().identity.version)},
                    run_after_on(app.runtime()));
}

}  // namespace velmora
