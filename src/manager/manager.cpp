#include "manager/manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>

#include "core/guarded_task.h"
#include "core/log.h"
#include "manager/download_list_json.h"
#include "manager/link_password.h"
#include "platform/folders.h"
#include "platform/secret_service_store.h"
#include "settings/settings_json.h"
#include "storage/stored_downloads.h"
#include "system/credentials.h"

namespace velmora {
namespace {

constexpr double global_burst_seconds = 0.25;
constexpr double hourly_burst_seconds = 3600;
constexpr std::size_t link_context_threshold = 20;
constexpr std::size_t probe_context_threshold = 40;

Settings read_stored_settings(Store& store) {
  if (auto text = store.read_setting(settings_key)) {
    if (auto settings = read_settings(*text)) return std::move(*settings);
  }
  return make_default_settings();
}

// The session's Secret Service, which lives as long as the process.
std::shared_ptr<SecretStore> session_store() {
  return std::shared_ptr<SecretStore>(&session_secret_store(), [](SecretStore*) {});
}

SecretReader store_secret_reader(std::shared_ptr<SecretStore> store) {
  return [store = std::move(store)](std::string_view key) -> std::optional<std::string> {
    auto credential = read_credential(*store, key);
    if (!credential) return std::nullopt;
    return std::move(credential->secret);
  };
}

// A download that was running when the program stopped has no job any more.
// Whether the download was active (and is paused now).
bool pause_interrupted(DownloadInfo& info) {
  if (!is_active(info.state)) return false;
  info.state = DownloadState::paused;
  info.speed.reset();
  info.eta.reset();
  info.connections.reset();
  return true;
}

}  // namespace

std::shared_ptr<Manager> Manager::create(ManagerSetup setup) {
  if (!setup.store) throw std::invalid_argument("a Manager needs an open store");
  Settings settings = read_stored_settings(*setup.store);
  std::shared_ptr<Manager> manager(new Manager(setup, std::move(settings)));
  manager->settings_changed(manager->snapshot_settings());
  manager->load_downloads();
  checkpoint_store_later(manager);
  drop_stale_secrets(manager);
  return manager;
}

Manager::Manager(ManagerSetup& setup, Settings settings)
    : clock_(*setup.clock),
      owned_store_(std::move(setup.store)),
      store_id_(owned_store_->id()),
      ytdlp_cache_dir_(std::move(setup.ytdlp_cache_dir)),
      update_callback_(std::move(setup.update_callback)),
      removal_callback_(std::move(setup.removal_callback)),
      settings_hook_(std::move(setup.settings_hook)),
      global_limiter_(std::make_shared<RateLimiter>(0, 0.0, global_burst_seconds, clock_)),
      hourly_limiter_(std::make_shared<RateLimiter>(0, 0.0, hourly_burst_seconds, clock_)),
      settings_(LockRank::settings, std::move(settings)),
      downloads_(LockRank::downloads),
      store_(LockRank::store, owned_store_.get()),
      http_client_(LockRank::http_client, build_http_client(HttpClientOptions{})),
      running_queues_(LockRank::running_queues, QueueSet{std::string(main_queue_id)}),
      busy_queues_(LockRank::busy_queues),
      queue_finished_hook_(LockRank::queue_finished_hook,
                           std::make_shared<const QueueFinishedHook>([](const Queue&) {})),
      probe_contexts_(LockRank::probe_contexts, probe_context_threshold),
      link_contexts_(LockRank::link_contexts, link_context_threshold),
      download_cookies_(LockRank::download_cookies),
      site_logins_(LockRank::site_logins),
      recapture_wait_(LockRank::recapture_wait),
      default_folder_(LockRank::default_folder,
                      setup.default_folder ? std::move(*setup.default_folder)
                                           : downloads_folder().value_or(std::filesystem::path())),
      engines_(LockRank::engines,
               Engines{std::move(setup.http_engine), std::move(setup.media_engine)}),
      secret_store_(setup.secret_store ? std::move(setup.secret_store) : session_store()),
      read_secret_(setup.read_secret ? std::move(setup.read_secret)
                                     : store_secret_reader(secret_store_)),
      scan_file_(setup.scan_file ? std::move(setup.scan_file)
                                 : VirusScanFn([this](const std::filesystem::path& file) {
                                     // A scan still running when the program closes is given up.
                                     return velmora::scan_file(file, [this] { return closing(); });
                                   })),
      timings_(setup.timings),
      runtime_(setup.runtime ? std::move(setup.runtime) : make_guarded_runtime()) {}

void Manager::load_downloads() {
  // Each reading thread puts its rows straight into entries of a table of its own, which are
  // then relinked into one table: a record is moved once and never staged in a list.
  DownloadMap loaded;
  {
    auto store = store_.lock();
    read_downloads<DownloadInfo, Job, DownloadMap>(
        **store, [](json::Cursor& c, DownloadInfo& out) { return read(c, out); },
        [](json::Cursor& c, Job& out) { return read(c, out); },
        [](DownloadMap& part, std::uint64_t id, DownloadInfo&& info, Job&& job,
           std::int64_t queue_pos) {
          DownloadEntry& entry = part[id];
          entry.info = std::move(info);
          entry.job = std::move(job);
          entry.queue_pos = queue_pos;
        },
        [&loaded](DownloadMap&& part) { loaded.merge(part); });
  }

  std::vector<std::uint64_t> changed;
  std::vector<std::uint64_t> unchanged;
  std::uint64_t highest_loaded = 0;
  for (auto& [id, entry] : loaded) {
    bool change = take_link_password(id, entry.info, entry.job);
    // The row's id column is the download's id, whatever its text says.
    change |= std::exchange(entry.info.id, id) != id;
    change |= pause_interrupted(entry.info);
    (change ? changed : unchanged).push_back(id);
    entry.limiter = make_download_limiter(entry.info.speed_limit_kbps, clock_);
    // A download paused here gets no "Paused" line.
    entry.logged_state = entry.info.state;
    highest_loaded = std::max(highest_loaded, id);
  }

  // Every loaded row is saved again, in one transaction: a row that loading changed with its
  // new texts, any other keeps the texts it was read from and is only stamped.
  {
    Store& store = **store_.lock();
    Store::Batch batch(store);
    for (std::uint64_t id : changed)
      save_download(loaded.at(id));
    (*store_.lock())->stamp_downloads(unchanged);
  }

  *downloads_.lock() = std::move(loaded);

  const std::uint64_t highest_stored = (*store_.lock())->max_download_id();
  last_id_.store(std::max(highest_stored, highest_loaded));
}

void Manager::checkpoint_store_later(const std::shared_ptr<Manager>& manager) {
  // Loading saved every row again; the start does not wait for the database file to take them.
  // Without a thread the next commit past SQLite's threshold does it.
  try {
    manager->runtime().spawn_blocking([weak = std::weak_ptr<Manager>(manager)] {
      if (auto strong = weak.lock()) strong->owned_store_->checkpoint();
    });
  } catch (const std::system_error&) {
  }
}

void Manager::drop_stale_secrets(const std::shared_ptr<Manager>& manager) {
  std::vector<std::uint64_t> loaded;
  for (const auto& [id, entry] : *manager->downloads_.lock())
    loaded.push_back(id);
  // The secret store may be slow to answer; the start does not wait for it.
  manager->runtime().spawn_blocking([weak = std::weak_ptr<Manager>(manager),
                                     loaded = std::move(loaded), last_id = manager->last_id()] {
    if (auto strong = weak.lock()) {
      drop_stale_link_passwords(strong->link_passwords(), loaded, last_id);
    }
  });
}

bool Manager::take_link_password(std::uint64_t id, DownloadInfo& info, Job& job) {
  auto* file = std::get_if<FileJob>(&job);
  const std::string& fetched_link = file ? file->engine.url.text() : std::get<MediaJob>(job).url;
  // A password needs an '@' before it; most links have none and are not split (nor copied).
  auto no_at = [](std::string_view link) { return link.find('@') == std::string_view::npos; };
  if (no_at(fetched_link) && no_at(info.url)) return false;
  LinkWithoutPassword fetched = split_link_password(fetched_link);
  LinkWithoutPassword shown = split_link_password(info.url);
  const std::optional<std::string>& password = fetched.password ? fetched.password : shown.password;
  if (!password) return false;
  // Only the HTTP engine sends it; a media job's link just loses it.
  if (file && !keep_link_password(link_passwords(), id, fetched.link, *password)) {
    log_error(
        fmt::format("download #{}: the password in its link couldn't be kept in the "
                    "system keyring; the download will need a login",
                    id));
  }
  info.url = std::move(shown.link);
  if (file) {
    file->engine.url = Link(std::move(fetched.link));
  } else {
    std::get<MediaJob>(job).url = std::move(fetched.link);
  }
  return true;
}

Settings Manager::snapshot_settings() const {
  auto settings = settings_.lock();
  return clone_settings(*settings);
}

std::optional<DownloadInfo> Manager::get_download_info(std::uint64_t id) const {
  auto downloads = downloads_.lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return std::nullopt;
  return it->second.info;
}

namespace {

// The records of `downloads`, highest id (newest) first.
std::vector<const DownloadInfo*> newest_first(const DownloadMap& downloads) {
  std::vector<const DownloadInfo*> records;
  records.reserve(downloads.size());
  for (const auto& [id, entry] : downloads)
    records.push_back(&entry.info);
  std::ranges::sort(records, std::greater<>(), &DownloadInfo::id);
  return records;
}

}  // namespace

std::vector<DownloadInfo> Manager::collect_downloads() const {
  auto downloads = downloads_.lock();
  std::vector<DownloadInfo> out;
  out.reserve(downloads->size());
  for (const DownloadInfo* record : newest_first(*downloads))
    out.push_back(*record);
  return out;
}

std::string Manager::downloads_json() const {
  auto downloads = downloads_.lock();
  return write_download_list(newest_first(*downloads));
}

std::optional<DownloadPlace> Manager::download_place(std::uint64_t id) const {
  auto downloads = downloads_.lock();
  auto it = downloads->find(id);
  if (it == downloads->end()) return std::nullopt;
  const DownloadEntry& entry = it->second;
  return DownloadPlace{entry.info.file,
                       std::visit([](const auto& job) { return job.dir; }, entry.job)};
}

std::uint64_t Manager::count_active_downloads() const {
  return count_active(*downloads_.lock());
}

void Manager::visit_downloads(const std::function<void(const DownloadInfo&)>& visit) const {
  auto downloads = downloads_.lock();
  for (const auto& [id, entry] : *downloads)
    visit(entry.info);
}

void Manager::set_default_folder(std::filesystem::path folder) {
  *default_folder_.lock() = std::move(folder);
}

std::optional<std::string> Manager::read_stored_setting(std::string_view key) {
  return (*store_.lock())->read_setting(key);
}

void Manager::save_stored_setting(std::string_view key, std::string_view text) {
  (*store_.lock())->save_setting(key, text);
}

bool Manager::extension_seen() {
  auto store = store_.lock();
  return *store != nullptr && (*store)->read_extension_seen();
}

void Manager::mark_extension_seen(const std::function<void()>& emit_connected) {
  (*store_.lock())->mark_extension_seen(emit_connected);
}

HttpClient Manager::get_http_client() const {
  return *http_client_.lock();
}

void Manager::replace_http_client(HttpClient client) {
  // The old client may be the last handle of its transfer thread: it is let go after the
  // lock, so that joining that thread never holds up get_http_client.
  HttpClient old = std::exchange(*http_client_.lock(), std::move(client));
}

void Manager::save_download(std::uint64_t id, const DownloadInfo& info, const Job& job,
                            std::int64_t queue_pos) {
  auto job_json = write_job(job);
  if (!job_json) {
    log_error(fmt::format("couldn't save download #{}: {}", id, job_json.error().message));
    return;
  }
  const std::string info_json = write_info_json(info);
  auto store = store_.lock();
  (*store)->save_download(id, info_json, *job_json, queue_pos);
}

void Manager::save_download(const DownloadEntry& entry) {
  save_download(entry.info.id, entry.info, entry.job, entry.queue_pos);
}

void Manager::update_callback(const DownloadInfo& info) const {
  const CallbackScope callback;
  if (update_callback_) update_callback_(info);
}

void Manager::removal_callback(std::uint64_t id) const {
  const CallbackScope callback;
  if (removal_callback_) removal_callback_(id);
}

void Manager::settings_changed(const Settings& settings) const {
  if (settings_hook_) settings_hook_(settings);
}

void Manager::set_queue_finished_hook(QueueFinishedHook hook) {
  auto shared = std::make_shared<const QueueFinishedHook>(std::move(hook));
  *queue_finished_hook_.lock() = std::move(shared);
}

std::shared_ptr<const QueueFinishedHook> Manager::queue_finished_hook() const {
  return *queue_finished_hook_.lock();
}

void Manager::remember_link_context(std::string link, LinkContext context) {
  link_contexts_.remember(std::move(link), std::move(context));
}

std::optional<LinkContext> Manager::find_link_context(std::string_view link) const {
  return link_contexts_.find(link);
}

void Manager::store_probe_context(std::string probe_id, LinkContext context) {
  if (context.empty()) return;
  probe_contexts_.remember(std::move(probe_id), std::move(context));
}

LinkContext Manager::find_probe_context(std::string_view probe_id) const {
  return probe_contexts_.find(probe_id).value_or(LinkContext{});
}

void Manager::install_http_engine(std::shared_ptr<HttpEngine> engine) {
  engines_.lock()->http = std::move(engine);
}

void Manager::install_media_engine(std::shared_ptr<MediaEngine> engine) {
  engines_.lock()->media = std::move(engine);
}

std::shared_ptr<HttpEngine> Manager::http_engine() const {
  return engines_.lock()->http;
}

std::shared_ptr<MediaEngine> Manager::media_engine() const {
  return engines_.lock()->media;
}

}  // namespace velmora
