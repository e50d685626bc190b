#include "app/setup.h"

#include <malloc.h>

#include <filesystem>
#include <system_error>

#include "app/app_update_task.h"
#include "app/command_line.h"
#include "app/download_events.h"
#include "app/helper_check.h"
#include "app/instance_handover.h"
#include "app/link_handover.h"
#include "app/notice_settings.h"
#include "app/shell_texts.h"
#include "app/subscription_poller.h"
#include "app/when_done.h"
#include "app/ytdlp_maintenance.h"
#include "commands/grabber_stop_state.h"
#include "commands/manager_state.h"
#include "commands/open_urls.h"
#include "commands/subscription_commands.h"
#include "commands/subscription_state.h"
#include "commands/when_done_pending.h"
#include "commands/ytdlp_updater_state.h"
#include "core/log.h"
#include "core/test_knobs.h"
#include "diagnostics/program_log.h"
#include "engine/segmented_engine.h"
#include "ipc/pipe_server.h"
#include "manager/http_client_rebuild.h"
#include "manager/queue_pump.h"
#include "manager/queue_schedule.h"
#include "manager/speed_limits.h"
#include "media/ytdlp_media_engine.h"
#include "platform/descriptor_limit.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/local_endpoint.h"
#include "system/version_text.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> prepare_data_folder() {
  auto folder = velmora::data_folder();
  if (!folder)
    return std::unexpected(std::string("The data folder can't be found: no home folder"));
  (void)prepare_data_folder_modes(*folder);  // a store that can't open says why
  set_log_folder(*folder);
  // From here on, every layer's log lines land in the program log, not on standard error.
  set_log_sink(program_log().sink());
  return *folder;
}

fs::path ytdlp_cache_folder(const fs::path& data) {
  if (auto cache = cache_folder()) return *cache / "yt-dlp";
  return data / "yt-dlp-cache";
}

// Until the user's Downloads folder is known: the profile's Downloads, else the temporary folder.
fs::path first_download_folder() {
  if (auto profile = user_profile_folder()) return *profile / "Downloads";
  std::error_code ec;
  return fs::temp_directory_path(ec);
}

std::optional<fs::path> known_download_folder() {
  if (auto downloads = downloads_folder()) return downloads;
  return user_profile_folder();
}

std::shared_ptr<ipc::PipeContext> make_pipe_context(const SetupServices& app,
                                                    const LinkHandover& handover,
                                                    std::shared_ptr<Manager> manager,
                                                    std::shared_ptr<ipc::UpdateBroadcast> updates) {
  auto context = std::make_shared<ipc::PipeContext>();
  context->manager = manager;
  context->updates = std::move(updates);
  context->hooks.open_url_in_window = [handover](const std::string& link) {
    open_url_in_window(handover, link);
  };
  context->hooks.show_window = app.request_show;
  context->hooks.mark_extension_seen = [&events = app.events, manager] {
    manager->mark_extension_seen([&events] { events.emit("extension-connected", "null"); });
  };
  return context;
}

DownloadEventServices download_event_services(const SetupServices& app,
                                              std::shared_ptr<ipc::UpdateBroadcast> updates,
                                              std::shared_ptr<const NoticeSettings> notice) {
  return {app.events,          std::move(updates),
          app.notifier,        [notice] { return notice->notify(); },
          app.user_is_looking, [notice](std::string_view key) { return notice->text(key); }};
}

}  // namespace

std::expected<SetupStart, std::string> begin_setup(const SetupServices& app,
                                                   const std::optional<ipc::Add>& link) {
  auto data = prepare_data_folder();
  if (!data) return std::unexpected(data.error());
  // One instance before anything else: a start that lost the race hands its work over and ends.
  auto lock = InstanceLock::take(*data);
  if (!lock && lock.error().held_elsewhere) {
    SetupStart handed_over;
    handed_over.handed_over = hand_over_to_lock_holder(*app.runtime, link);
    return handed_over;
  }
  if (!lock) return std::unexpected(lock.error().reason);
  static std::optional<InstanceLock> held_for_life;
  held_for_life = std::move(*lock);
  // The pipe's socket listens from the moment the lock is held, though it is served only at its
  // step below: a start that lost the lock connects at once and its request waits in the backlog,
  // however long the window's build and the store's read take here.
  auto pipe_listener = LocalListener::open(default_local_endpoint());
  raise_descriptor_limit();
  program_log().write_start_line(describe_windows_version());

  auto store = Store::open(*data);
  if (!store) return std::unexpected(store.error());

  auto updates = ipc::UpdateBroadcast::create();
  ManagerSetup manager_setup;
  manager_setup.store = std::move(*store);
  manager_setup.ytdlp_cache_dir = ytdlp_cache_folder(*data);
  manager_setup.default_folder = first_download_folder();
  auto notice = std::make_shared<NoticeSettings>();
  manager_setup.update_callback =
      make_update_callback(download_event_services(app, updates, notice));
  manager_setup.settings_hook = [notice](const Settings& live) { notice->take(live); };
  manager_setup.removal_callback = make_removal_callback(app.events);
  manager_setup.runtime = app.runtime;
  manager_setup.http_engine = std::make_shared<SegmentedHttpEngine>();
  MediaToolSetup media_tools;
  media_tools.download_site = app.context.download_site;
  manager_setup.media_engine = make_ytdlp_media_engine(std::move(media_tools));
  if (const Clock* clock = app.test_clock) {
    manager_setup.clock = clock;
    manager_setup.timings.schedule_period = std::chrono::milliseconds(200);
  }
  auto manager = Manager::create(std::move(manager_setup));
  return SetupStart{std::nullopt, *data, std::move(manager), std::move(updates),
                    std::move(pipe_listener)};
}

std::expected<void, std::string> finish_setup(const SetupServices& app, SetupStart start,
                                              std::optional<ipc::Add> link,
                                              std::span<const std::string_view> args) {
  const fs::path& data = start.data;
  auto& manager = start.manager;
  auto& updates = start.updates;
  pump_queue(manager);
  app.states.manage(manager);

  auto open_urls = std::make_shared<OpenUrls>();
  app.states.manage(open_urls);
  auto when_done_pending = std::make_shared<WhenDonePending>();
  app.states.manage(when_done_pending);
  if (auto folder = known_download_folder()) manager->set_default_folder(*folder);
  apply_speed_limits(*manager);
  rebuild_http_client(*manager);
  spawn_schedule_task(manager);
  manager->set_queue_finished_hook(make_queue_finished_hook(
      WhenDoneServices{*app.runtime, app.events, app.power, when_done_pending, manager,
                       app.request_show, [quit = app.quit] { quit(0); }},
      when_done_timings(read_test_knobs())));
  LinkHandover handover{std::move(open_urls), app.events, app.request_show};
  if (auto watching = app.watch_clipboard(handover); !watching)
    return std::unexpected(watching.error());
  // The tool check runs each tool once (the system's yt-dlp, a Python program, twice): it waits
  // for the page's start instead of racing it for the processor, and a program already ending
  // has no use for it: the exit, which waits for the blocking tasks, ends the wait and stops
  // the check between two tools (its exit must not meet a check still starting tools).
  app.runtime->spawn_blocking([runtime = app.runtime, &notifier = app.notifier,
                               &states = app.states, wait = app.await_page_start,
                               weak = std::weak_ptr<Manager>(manager)] {
    const CheckEnding ending = [weak] {
      auto alive = weak.lock();
      return !alive || alive->closing();
    };
    if (wait) wait();
    check_helpers(notifier, states, {}, ending);
  });
  auto subscriptions = SubscriptionState::load(manager);
  app.states.manage(subscriptions);
  poll_subscriptions(
      subscriptions,
      [&events = app.events] { events.emit(commands::subscriptions_changed_event, "null"); },
      run_after_on(*app.runtime));
  auto grabber_stop = std::make_shared<GrabberStop>();
  app.states.manage(grabber_stop);
  app.on_exit([grabber_stop] { grabber_stop->stop(); });  // a crawl under way ends with the program

  auto updater =
      std::make_shared<YtdlpUpdater>(data / "yt-dlp-updates", app.context.ytdlp_releases);
  app.states.manage(updater);
  maintain_ytdlp(updater, manager, run_after_on(*app.runtime));
  app.on_exit([updater] { updater->close(); });

  // The pipe: a folder for downloads must exist, as the add handling saves there.
  if (!known_download_folder()) {
    return std::unexpected(
        std::string("Neither the Downloads folder nor the home folder can be found."));
  }
  auto pipe = make_pipe_context(app, handover, manager, updates);
  if (link)
    add_command_line_link(*app.runtime, std::move(*std::exchange(link, std::nullopt)), pipe);
  if (ipc::serve_pipe(*app.runtime, pipe, std::move(start.pipe_listener))) {
    app.on_exit([socket = default_local_endpoint().socket] {
      std::error_code ignored;
      fs::remove(socket, ignored);
    });
  }
  app.on_exit([updates] { updates->close(); });

  if (auto tray = app.show_tray(); !tray) return std::unexpected(tray.error());
  watch_app_updates({app.app_updates, manager, app.events, app.notifier, app.states,
                     std::string(app.context.identity.version)},
                    run_after_on(*app.runtime));
  // Reading the store parsed every row; what that took is free again, so give it back, off the
  // main thread: neither the window nor the page's first answer waits for it (and without a
  // thread to spare it stays with the heap).
  try {
    app.runtime->spawn_blocking([] { malloc_trim(0); });
  } catch (const std::system_error&) {
  }
  if (!started_minimized(args)) app.show_main_window();
  return app.announce_ready();
}

std::expected<void, std::string> setup_app(const SetupServices& app, std::optional<ipc::Add> link,
                                           std::span<const std::string_view> args) {
  auto start = begin_setup(app, link);
  if (!start) return std::unexpected(start.error());
  if (start->handed_over) {
    app.quit(*start->handed_over);
    return {};
  }
  return finish_setup(app, std::move(*start), std::move(link), args);
}

}  // namespace velmora
