#pragma once
// Manager: the one download manager of the process, shared by reference
// count between the shell, the commands, the pipe server, running jobs and
// periodic tasks. It holds every download (DownloadEntry by id), the live
// settings, the store, the shared HTTP client, the running and busy queues,
// the rate limiters and the caches the download operations share.
//
// Callers. Other rooms change and read downloads only through functions: the
// members below and the operations of manager/ (add_download.h,
// job_actions.h, download_removal.h, speed_limits.h, queue_run.h,
// queue_moves.h, settings_apply.h, …). The locked parts are for manager/
// alone, through manager_parts.h; no caller outside it takes a Manager lock.
//
// Locking. The Manager has no lock of its own: each mutable part sits behind
// a RankedMutex of its own (Guarded<T>), and locks nest only in the order of
// lock_rank.h, outer to inner (downloads -> store, downloads -> settings,
// downloads -> running queues -> busy queues, downloads -> download cookies
// -> site logins, default folder -> settings). Readers copy what they need
// and release at once; no lock is held across a network wait, a sleep or a
// child process. The limiters, the callbacks and the yt-dlp cache folder are
// set once; the id counter is atomic.
//
// Callbacks. update_callback and removal_callback are called while `downloads`
// is held: they must only enqueue (post to the main thread, push into the
// broadcast ring) and must never call back into the Manager; the lock order
// check aborts a callback that tries. What a callback needs of the settings it
// keeps from the settings hook, which is called with no Manager lock held, as
// is the queue-finished hook.
//
// Jobs. Each started download runs as a blocking task of the Manager's task
// runtime (a thread of its own) through the installed HTTP or media engine;
// virus scans and clean-ups of stopped downloads do too. wait_for_tasks()
// joins them; begin_closing() keeps the pump from starting anything more, so
// that a shutdown can wait for the last job to end.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/cookie.h"
#include "core/task_runtime.h"
#include "engine/http_engine.h"
#include "engine/rate_limiter.h"
#include "manager/download_entry.h"
#include "manager/guarded.h"
#include "manager/link_context.h"
#include "manager/link_password.h"
#include "manager/media_engine.h"
#include "manager/probe_cache.h"
#include "net/http_client.h"
#include "net/proxy_setting.h"
#include "platform/secret_store.h"
#include "settings/settings.h"
#include "storage/store.h"
#include "system/virus_scan.h"

namespace velmora {

using UpdateCallback = std::function<void(const DownloadInfo&)>;
using RemovalCallback = std::function<void(std::uint64_t id)>;
using QueueFinishedHook = std::function<void(const Queue&)>;
using SettingsHook = std::function<void(const Settings&)>;

// A login typed for a site during this run; never stored on disk.
struct SiteLogin {
  std::string user;
  std::string password;
};

// The download that waits for a fresh link caught by the browser extension.
struct RecaptureWait {
  std::uint64_t id = 0;
  std::string expected_name;  // the download's title in lower case
  std::chrono::steady_clock::time_point deadline;
};

using QueueSet = std::set<std::string, std::less<>>;

// Where a download is on disk: its finished file, when it has one, and the
// folder its job writes into (its subfolder included; the record's own `dir`
// is empty when the folder was chosen automatically).
struct DownloadPlace {
  std::optional<std::string> file;
  std::filesystem::path folder;
};

// Scans a finished file; blocking.
using VirusScanFn = std::function<ScanReport(const std::filesystem::path& file)>;

// The durations of the job runner and the schedule; the defaults are the
// real values, tests shorten them.
struct JobTimings {
  // A stopped job's file that can't be deleted is tried again after this
  // wait, up to `delete_attempts` times in all.
  std::chrono::milliseconds delete_retry_wait{200};
  int delete_attempts = 15;
  // The queue schedule looks at the clock this often.
  std::chrono::milliseconds schedule_period{15'000};
};

struct ManagerSetup {
  // Open, with its tables made.
  std::unique_ptr<Store> store;
  // None: the user's Downloads folder (empty when the user has no home).
  std::optional<std::filesystem::path> default_folder;
  std::filesystem::path ytdlp_cache_dir;
  // Enqueue only; see above.
  UpdateCallback update_callback;
  RemovalCallback removal_callback;
  // Called with the live settings once the Manager is made and after every
  // change (apply_settings), with no Manager lock held.
  SettingsHook settings_hook;
  const Clock* clock = &system_clock();
  // Runs jobs, scans, clean-ups and the schedule; none: the Manager makes its own, which
  // records a task that throws as a crash and goes on (make_guarded_runtime).
  std::shared_ptr<TaskRuntime> runtime;
  // May also be installed later; a job started without one fails.
  std::shared_ptr<HttpEngine> http_engine;
  std::shared_ptr<MediaEngine> media_engine;
  // Where site logins are remembered (and, unless `read_secret` is given,
  // where the proxy password is read); none: the session's Secret Service.
  std::shared_ptr<SecretStore> secret_store;
  // Reads the proxy password; none: from `secret_store`.
  SecretReader read_secret;
  // None: scan_file of system/virus_scan.h.
  VirusScanFn scan_file;
  JobTimings timings;
};

class ManagerParts;

class Manager {
 public:
  // Reads the settings row (the defaults when it is missing or unreadable),
  // loads every readable download row (active ones come back paused without
  // speed, eta and connections, and without a log line; a password in a
  // link goes to the secret store), saves every loaded row again, and starts
  // the id counter above both the store's highest id and the highest id
  // loaded. Link passwords kept for downloads of this store that did not load
  // are then deleted by a task of its own (drop_stale_link_passwords).
  static std::shared_ptr<Manager> create(ManagerSetup setup);

  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // A deep copy of the live settings.
  Settings snapshot_settings() const;
  // A copy of one download's record; none when the id is not in the list.
  std::optional<DownloadInfo> get_download_info(std::uint64_t id) const;
  // Copies of every record, highest id (newest) first.
  std::vector<DownloadInfo> collect_downloads() const;
  // Every record as one JSON array, highest id (newest) first, written where the records live
  // (write_download_list) under `downloads` instead of from copies.
  std::string downloads_json() const;
  // The record's file and the folder its job writes into, read together; none
  // when the id is not in the list.
  std::optional<DownloadPlace> download_place(std::uint64_t id) const;
  // How many downloads are in an active state (is_active).
  std::uint64_t count_active_downloads() const;
  // Calls `visit` on every record, in no order and without a copy, under
  // `downloads`: `visit` must not call back into the Manager.
  void visit_downloads(const std::function<void(const DownloadInfo&)>& visit) const;
  // The folder used when neither the request nor `downloadDir` names one.
  void set_default_folder(std::filesystem::path folder);

  // A settings row of the store other than the settings themselves (Store::read_setting);
  // none when it is missing.
  std::optional<std::string> read_stored_setting(std::string_view key);
  void save_stored_setting(std::string_view key, std::string_view text);
  // Whether the browser extension has ever connected; marking it the first
  // time calls `emit_connected` (Store::mark_extension_seen).
  bool extension_seen();
  void mark_extension_seen(const std::function<void()>& emit_connected);

  // The client to use now; a later rebuild does not change the copy taken.
  HttpClient get_http_client() const;
  void replace_http_client(HttpClient client);

  // A new download id: one atomic add, so concurrent adds never share one.
  std::uint64_t take_download_id() { return last_id_.fetch_add(1) + 1; }
  std::uint64_t last_id() const { return last_id_.load(); }

  // Writes the row of one download. A record that cannot be written (a path
  // that is not UTF-8) or a failed write leaves an error line in the program
  // log and changes nothing else; the next save writes it again.
  void save_download(std::uint64_t id, const DownloadInfo& info, const Job& job,
                     std::int64_t queue_pos);
  void save_download(const DownloadEntry& entry);
  // Call the callbacks given at construction (none given: nothing happens). The
  // caller of update_callback holds `downloads` or just released it; the
  // removal command calls removal_callback with `downloads` held.
  void update_callback(const DownloadInfo& info) const;
  void removal_callback(std::uint64_t id) const;

  // Calls the settings hook given at construction (none given: nothing happens);
  // with no Manager lock held.
  void settings_changed(const Settings& settings) const;

  // The hook called when a running queue has run dry; does nothing until set.
  void set_queue_finished_hook(QueueFinishedHook hook);
  std::shared_ptr<const QueueFinishedHook> queue_finished_hook() const;

  // Probe results and link contexts (kept in memory only).
  void store_probe(ProbeResult result) { probe_cache_.store(std::move(result)); }
  // A whole copy of the cached result of `probe_id`, so that no lock is held while it is used.
  std::optional<ProbeResult> clone_probe(std::string_view probe_id) const {
    return probe_cache_.clone_probe(probe_id);
  }
  // Replaces the context of `link`; the map is emptied first once it holds more than 20.
  void remember_link_context(std::string link, LinkContext context);
  std::optional<LinkContext> find_link_context(std::string_view link) const;
  // Keeps the context under the probe id unless it is empty; emptied first above 40.
  void store_probe_context(std::string probe_id, LinkContext context);
  // The context of the probe, or the empty context.
  LinkContext find_probe_context(std::string_view probe_id) const;

  // The store's own id (Store::id), read once when the Manager was built.
  const std::string& store_id() const { return store_id_; }

  const std::shared_ptr<RateLimiter>& global_limiter() const { return global_limiter_; }
  const std::shared_ptr<RateLimiter>& hourly_limiter() const { return hourly_limiter_; }
  const std::filesystem::path& ytdlp_cache_dir() const { return ytdlp_cache_dir_; }
  const Clock& clock() const { return clock_; }

  // The engines jobs run through; none until installed.
  void install_http_engine(std::shared_ptr<HttpEngine> engine);
  void install_media_engine(std::shared_ptr<MediaEngine> engine);
  std::shared_ptr<HttpEngine> http_engine() const;
  std::shared_ptr<MediaEngine> media_engine() const;

  TaskRuntime& runtime() const { return *runtime_; }
  const JobTimings& timings() const { return timings_; }
  const SecretReader& secret_reader() const { return read_secret_; }
  SecretStore& secret_store() const { return *secret_store_; }
  // Where this database's link passwords are kept.
  LinkPasswordStore link_passwords() const { return {*secret_store_, store_id_}; }
  ScanReport scan_file(const std::filesystem::path& file) const { return scan_file_(file); }

  // From now on the pump starts nothing and fires no hook; for the exit.
  void begin_closing() { closing_.store(true); }
  bool closing() const { return closing_.load(); }
  // Waits until every job, scan and clean-up task has ended; false when
  // `timeout` passed first. Not to be called from such a task.
  bool wait_for_tasks(std::chrono::nanoseconds timeout) {
    return runtime_->wait_blocking_idle(timeout);
  }

 private:
  // The locked parts, for manager/ alone (manager_parts.h).
  friend class ManagerParts;

  Manager(ManagerSetup& setup, Settings settings);
  void load_downloads();
  // A row written before passwords left the links: the password of an HTTP download's link
  // moves to the secret store (link_password.h), and out of the row, which the load saves again.
  // Whether the links had one.
  bool take_link_password(std::uint64_t id, DownloadInfo& info, Job& job);
  static void checkpoint_store_later(const std::shared_ptr<Manager>& manager);
  static void drop_stale_secrets(const std::shared_ptr<Manager>& manager);

  const Clock& clock_;
  std::unique_ptr<Store> owned_store_;
  const std::string store_id_;  // the store's own id: read once, it never changes
  const std::filesystem::path ytdlp_cache_dir_;
  const UpdateCallback update_callback_;
  const RemovalCallback removal_callback_;
  const SettingsHook settings_hook_;
  const std::shared_ptr<RateLimiter> global_limiter_;
  const std::shared_ptr<RateLimiter> hourly_limiter_;
  std::atomic<std::uint64_t> last_id_{0};

  Guarded<Settings> settings_;
  Guarded<DownloadMap> downloads_;
  Guarded<Store*> store_;
  Guarded<HttpClient> http_client_;
  Guarded<QueueSet> running_queues_;
  Guarded<QueueSet> busy_queues_;
  Guarded<std::shared_ptr<const QueueFinishedHook>> queue_finished_hook_;
  ProbeCache probe_cache_;
  ContextMap probe_contexts_;
  ContextMap link_contexts_;
  Guarded<std::unordered_map<std::uint64_t, std::vector<Cookie>>> download_cookies_;
  Guarded<std::unordered_map<std::string, SiteLogin>> site_logins_;
  Guarded<std::optional<RecaptureWait>> recapture_wait_;
  Guarded<std::filesystem::path> default_folder_;
  struct Engines {
    std::shared_ptr<HttpEngine> http;
    std::shared_ptr<MediaEngine> media;
  };
  Guarded<Engines> engines_;
  const std::shared_ptr<SecretStore> secret_store_;
  const SecretReader read_secret_;
  const VirusScanFn scan_file_;
  const JobTimings timings_;
  std::atomic<bool> closing_{false};
  // Last, so that it goes first: its threads are joined before the rest of
  // the Manager is taken apart.
  std::shared_ptr<TaskRuntime> runtime_;
};

}  // namespace velmora
