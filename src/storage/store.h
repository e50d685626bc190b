#pragma once
// The SQLite store: every download (its record and job as JSON texts, and its
// queue position) and a small key-value table for the settings, the
// subscription list and the browser extension's first contact. The list in
// memory is the working copy; the database only follows it and is read back
// at start-up alone.
//
// One connection behind one mutex: every call locks, runs its statement on
// the calling thread and unlocks, so a Store may be shared by any number of
// threads. Callers that hold the downloads lock call in from inside it (order
// downloads -> store). Writes never report failure: a failed write logs one
// `error` line and the next save of the same row or key writes it again. Only
// opening reports an error, so that the program refuses to start without its
// store.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora {

// One numbered parameter of a statement, bound as ?1, ?2, ... in the order given.
using StoreParam = std::variant<std::int64_t, std::string_view>;

// The database file inside the data folder.
inline constexpr std::string_view store_file_name = "velmora.db";

// Keys of the settings table.
inline constexpr std::string_view settings_key = "settings";
inline constexpr std::string_view subscriptions_key = "subscriptions";
inline constexpr std::string_view extension_seen_key = "extensionSeen";
inline constexpr std::string_view store_id_key = "storeId";

// One row of the downloads table as stored; the id is the column, not the
// `id` inside the JSON.
struct StoredDownloadRow {
  std::uint64_t id = 0;
  std::string info_json;
  std::string job_json;
  std::int64_t queue_pos = 0;
  friend bool operator==(const StoredDownloadRow&, const StoredDownloadRow&) = default;
};

// The same row as SQLite hands it over: the texts point into the database's own buffers, valid
// only while the visit runs, and are not yet checked for UTF-8 (texts_are_utf8).
struct StoredDownloadRowView {
  std::uint64_t id = 0;
  std::string_view info_json;
  std::string_view job_json;
  std::int64_t queue_pos = 0;
};

// Whether both texts of a row are valid UTF-8, as a readable row's must be.
bool texts_are_utf8(const StoredDownloadRowView& row);

class Store {
 public:
  // Opens (creating it with mode 0600 when missing) `velmora.db` in
  // `data_folder`, sets WAL journaling and synchronous NORMAL, and creates
  // the tables when they do not exist. The folder itself must exist.
  static std::expected<std::unique_ptr<Store>, std::string> open(
      const std::filesystem::path& data_folder);

  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Many writes in one transaction, committed when the Batch goes: saving every row at start-up
  // costs one sync instead of one per row. Only for a moment when nothing else writes (the
  // start-up); the writes themselves are the usual calls. Without a transaction (it could not
  // begin) the writes go one by one, as usual. Its commit leaves the pages in the write-ahead log
  // (copying them into the database file and syncing both costs as much as writing them):
  // checkpoint() copies them when nobody waits, else the next commit past 1,000 pages does.
  class Batch {
   public:
    explicit Batch(Store& store);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Store& store_;
    bool open_ = false;
  };

  // Copies what the write-ahead log holds into the database file and syncs it, as SQLite does on
  // its own every 1,000 pages; a failure is logged and leaves the log to the next commit. It runs
  // on a connection of its own and blocks none of the other calls: any thread, at any time.
  void checkpoint();

  // Inserts the row or replaces its texts and position; stamps updated_at.
  void save_download(std::uint64_t id, std::string_view info_json, std::string_view job_json,
                     std::int64_t queue_pos);
  void delete_download(std::uint64_t id);
  // Stamps updated_at of each row as a save does, leaving its texts and position as they are;
  // one statement per run of consecutive ids, and no other row.
  void stamp_downloads(std::span<const std::uint64_t> ids);

  // Every row whose four columns read as integer, text, text, integer (the
  // texts valid UTF-8), in id order; other rows are left out. A query that
  // cannot run gives no rows.
  std::vector<StoredDownloadRow> load_download_rows();
  // The rows one at a time, in id order, each a view into SQLite's buffers that is gone when the
  // next is read: nothing is copied that the caller does not copy. A row whose columns are not
  // integer, text, text, integer is left out; the texts' UTF-8 is the caller's to check. Under
  // the store lock; `visit` must not call back into the store.
  void visit_download_rows(const std::function<void(const StoredDownloadRowView&)>& visit);

  // The highest stored id, unreadable rows included; 0 for an empty table or
  // a failed query.
  std::uint64_t max_download_id();

  // The value stored under `key`; none when there is no row or the query fails.
  std::optional<std::string> read_setting(std::string_view key);
  void save_setting(std::string_view key, std::string_view value);

  // This database's own random id (32 hex digits), made and kept under `storeId` the first
  // time it is asked for: what ties an entry of the secret store to this database and not to
  // another that reuses its download ids. A store that cannot keep it gives a new one per run.
  std::string id();

  // True only when `extensionSeen` holds the JSON value true.
  bool read_extension_seen();
  // The browser extension made contact: the first time ever (for this
  // database) stores `extensionSeen` and calls `emit_connected`, which sends
  // the `extension-connected` event; later calls do nothing. The read and the
  // write are separate lock holds, and the callback runs with no lock held.
  void mark_extension_seen(const std::function<void()>& emit_connected);

 private:
  explicit Store(sqlite3* db) : db_(db) {}

  // Runs one of the store's writes through its prepared statement, kept for the next time
  // (saves come many times a second while downloads run); the database's message on failure.
  // Under mutex_.
  std::optional<std::string> write(std::string_view sql, std::initializer_list<StoreParam> params);

  // A read that stopped on an error (damaged pages, an unreadable file) leaves one error line
  // per store, not one per statement. Under mutex_.
  void note_read_failure(int rc);

  std::mutex mutex_;
  sqlite3* db_;
  std::mutex id_mutex_;  // serialises the first id() calls; taken before mutex_
  std::string id_;       // empty until id() is first called
  bool read_failure_noted_ = false;
  std::vector<std::pair<const char*, sqlite3_stmt*>> prepared_;  // by the SQL text's address
};

}  // namespace velmora
