/*
 * Keeps downloads and settings in one SQLite database, with the download records as JSON text.
 * Store::open prepares the file and the connection, which the reads and writes then share under
 * mutex_. Saves and deletes go through write(), which reuses prepared statements, while reads
 * prepare a statement per call. Failures after opening are logged and not returned to the caller.
 * A Batch puts the writes made during its life into one transaction and holds back the log
 * copying, which checkpoint() can do on a connection of its own.
 */
#include "storage/store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <variant>

#include "core/json/parser.h"
#include "core/log.h"
#include "core/unicode.h"

namespace velmora {
namespace {

// Run at every open, so each statement must do nothing when its table already exists.
constexpr std::string_view schema_sql =
    "CREATE TABLE IF NOT EXISTS downloads ("
    "id INTEGER PRIMARY KEY, "
    "info TEXT NOT NULL, "
    "job TEXT NOT NULL, "
    "queue_pos INTEGER NOT NULL DEFAULT 0, "
    "updated_at INTEGER NOT NULL DEFAULT (unixepoch()));"
    "CREATE TABLE IF NOT EXISTS settings ("
    "key TEXT PRIMARY KEY, "
    "value TEXT NOT NULL);";

constexpr std::string_view read_setting_sql = "SELECT value FROM settings WHERE key = ?1";
constexpr std::string_view load_downloads_sql =
    "SELECT id, info, job, queue_pos FROM downloads ORDER BY id";
constexpr std::string_view max_id_sql = "SELECT COALESCE(MAX(id), 0) FROM downloads";
// Inserts or overwrites, so an id never has two rows; updated_at is renewed in both cases.
constexpr std::string_view save_download_sql =
    "INSERT INTO downloads (id, info, job, queue_pos, updated_at) VALUES (?1, ?2, ?3, ?4, "
    "unixepoch())\n"
    "             ON CONFLICT(id) DO UPDATE SET info = ?2, job = ?3, queue_pos = ?4, updated_at = "
    "unixepoch()";
constexpr std::string_view save_setting_sql =
    "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = ?2";
constexpr std::string_view delete_download_sql = "DELETE FROM downloads WHERE id = ?1";
constexpr std::string_view stamp_downloads_sql =
    "UPDATE downloads SET updated_at = unixepoch() WHERE id BETWEEN ?1 AND ?2";

// SQLite's own threshold for copying the write-ahead log into the database at a commit.
constexpr int autocheckpoint_pages = 1000;

// Ids are stored in SQLite's signed integer with the same 64 bits.
std::int64_t stored_id(std::uint64_t id) {
  return static_cast<std::int64_t>(id);
}

// Owns one statement for a single read. The methods below take the lock before they create it, so
// it is finalized while mutex_ is still held.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    rc_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLite reports success with a null statement for empty SQL, so both are checked.
  bool prepared() const { return rc_ == SQLITE_OK && stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

// Binds in list order to ?1, ?2 and so on, stopping at the first failure. SQLITE_STATIC means
// SQLite keeps pointers to the texts and copies nothing, so they must stay alive until the step is
// done.
int bind_all(sqlite3_stmt* stmt, std::initializer_list<StoreParam> params) {
  int index = 1;
  for (const StoreParam& p : params) {
    int rc =
        std::holds_alternative<std::int64_t>(p)
            ? sqlite3_bind_int64(stmt, index, std::get<std::int64_t>(p))
            : sqlite3_bind_text64(stmt, index, std::get<std::string_view>(p).data(),
                                  std::get<std::string_view>(p).size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc != SQLITE_OK) return rc;
    ++index;
  }
  return SQLITE_OK;
}

// SQLite may hold any type in a column and would convert silently, turning the text "abc" into 0;
// the type check gives nullopt instead.
std::optional<std::int64_t> column_int64(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) return std::nullopt;
  return sqlite3_column_int64(stmt, column);
}

// The column's text as SQLite holds it, valid until the statement's next step.
std::optional<std::string_view> column_text_view(sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) return std::nullopt;
  // The text is fetched before its byte count, the order SQLite asks for so that the count belongs
  // to the UTF-8 form.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  if (!bytes) return std::string_view();
  return std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
}

// Only a text that is valid UTF-8 counts as readable.
std::optional<std::string> column_text(sqlite3_stmt* stmt, int column) {
  auto text = column_text_view(stmt, column);
  if (!text || !unicode::is_valid_utf8(*text)) return std::nullopt;
  return std::string(*text);
}

// One column of an unexpected type drops the whole row. The texts in the result are views, gone at
// the statement's next step.
std::optional<StoredDownloadRowView> view_download_row(sqlite3_stmt* stmt) {
  auto id = column_int64(stmt, 0);
  auto info = column_text_view(stmt, 1);
  auto job = column_text_view(stmt, 2);
  auto queue_pos = column_int64(stmt, 3);
  if (!id || !info || !job || !queue_pos) return std::nullopt;
  return StoredDownloadRowView{static_cast<std::uint64_t>(*id), *info, *job, *queue_pos};
}

// The file is made private before SQLite opens it; SQLite gives its journal
// files the same mode.
std::expected<void, std::string> create_private_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    return std::unexpected(
        fmt::format("Couldn't create the database {}: {}", path.string(), std::strerror(errno)));
  }
  ::close(fd);
  return {};
}

// Runs SQL that takes no parameters, also several statements in one string. The copy is there
// because sqlite3_exec needs a terminated string and a string_view doesn't promise one.
std::expected<void, std::string> run_setup(sqlite3* db, std::string_view sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &message) == SQLITE_OK) {
    return {};
  }
  std::string text = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return std::unexpected(text);
}

// How long SQLite retries a locked database before it reports busy.
constexpr int busy_timeout_ms = 5000;

bool is_store_id(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Each half is padded to 16 digits, 255 becoming 00000000000000ff, so the result always has the 32
// lowercase hex digits is_store_id asks for.
std::string new_store_id() {
  std::random_device random;
  std::uniform_int_distribution<std::uint64_t> bits;
  return fmt::format("{:016x}{:016x}", bits(random), bits(random));
}

}  // namespace

std::expected<std::unique_ptr<Store>, std::string> Store::open(
    const std::filesystem::path& data_folder) {
  const std::filesystem::path path = data_folder / store_file_name;
  if (auto created = create_private_file(path); !created) {
    return std::unexpected(std::move(created.error()));
  }
  sqlite3* db = nullptr;
  // SQLite can hand back a handle even when opening fails, so the store takes it before rc is
  // checked. With no handle at all, the message comes from the code alone.
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  std::unique_ptr<Store> store(new Store(db));  // closes the handle on every path
  if (rc != SQLITE_OK) {
    return std::unexpected(fmt::format("Couldn't open the database {}: {}", path.string(),
                                       db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
  // Another process (a second start finding no pipe yet) may hold the database a moment.
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // The journal mode stays with the file, but synchronous belongs to the connection, which is why
  // checkpoint() sets it again on its own.
  for (std::string_view sql : {std::string_view("PRAGMA journal_mode = WAL"),
                               std::string_view("PRAGMA synchronous = NORMAL"), schema_sql}) {
    if (auto done = run_setup(db, sql); !done) {
      return std::unexpected(
          fmt::format("Couldn't prepare the database {}: {}", path.string(), done.error()));
    }
  }
  return store;
}

// The lock covers only BEGIN, not the batch's life, so writes from other threads in between join
// the transaction. If BEGIN fails, open_ stays false and the destructor does nothing.
Store::Batch::Batch(Store& store) : store_(store) {
  std::lock_guard lock(store_.mutex_);
  open_ = run_setup(store_.db_, "BEGIN").has_value();
  // Without this, the commit of a large batch would also copy the log into the database while the
  // store is locked.
  if (open_) sqlite3_wal_autocheckpoint(store_.db_, 0);
}

Store::Batch::~Batch() {
  if (!open_) return;
  std::optional<std::string> failure;
  {
    std::lock_guard lock(store_.mutex_);
    if (auto done = run_setup(store_.db_, "COMMIT"); !done) failure = done.error();
    sqlite3_wal_autocheckpoint(store_.db_, autocheckpoint_pages);
  }
  if (failure) log_error(fmt::format("store: couldn't write the saved rows: {}", *failure));
}

// Copies the write-ahead log into the database file. mutex_ is held only to read the file's name;
// an empty name, as for a database in memory, ends in the logged error. A passive checkpoint
// copies what it can and doesn't wait for readers or writers.
void Store::checkpoint() {
  // A connection of its own: the copy takes tens of milliseconds after a start that saved every
  // row, and a passive checkpoint on another connection blocks none of this one's reads and
  // writes, so nobody waits on the store meanwhile.
  std::string path;
  {
    std::lock_guard lock(mutex_);
    if (const char* name = sqlite3_db_filename(db_, "main")) path = name;
  }
  sqlite3* db = nullptr;
  // No create flag here: a file that has gone is an error and isn't made anew.
  int rc = path.empty() ? SQLITE_MISUSE
                        : sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, busy_timeout_ms);
    if (auto set = run_setup(db, "PRAGMA synchronous = NORMAL"); !set) rc = SQLITE_ERROR;
  }
  if (rc == SQLITE_OK)
    rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    log_error(fmt::format("store: couldn't copy the log into the database: {}",
                          db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
  }
  sqlite3_close_v2(db);
}

// Cached statements are finalized first, because sqlite3_close_v2 keeps the connection alive while
// one is left.
Store::~Store() {
  for (auto& [sql, stmt] : prepared_)
    sqlite3_finalize(stmt);
  sqlite3_close_v2(db_);
}

// Runs one statement that returns no rows and gives the error text, or nullopt on success. The
// caller must hold mutex_, which also guards the cache. Statements are cached by the address of
// their SQL, not its content, so pass only the constants above: text in a reused buffer could find
// another statement.
std::optional<std::string> Store::write(std::string_view sql,
                                        std::initializer_list<StoreParam> params) {
  auto it = std::ranges::find(prepared_, sql.data(), &std::pair<const char*, sqlite3_stmt*>::first);
  sqlite3_stmt* stmt = it != prepared_.end() ? it->second : nullptr;
  if (stmt == nullptr) {
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      return std::string(sqlite3_errmsg(db_));
    }
    prepared_.emplace_back(sql.data(), stmt);
  }
  std::optional<std::string> failure;
  if (bind_all(stmt, params) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_DONE) {
    failure = std::string(sqlite3_errmsg(db_));
  }
  // The error text is copied above, before these calls can change it. The reset readies the
  // statement for its next use, and clearing drops the pointers to the caller's texts.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  return failure;
}

// The error is logged after the lock is released, so other threads don't wait for the log; the
// other writers do the same.
void Store::save_download(std::uint64_t id, std::string_view info_json, std::string_view job_json,
                          std::int64_t queue_pos) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    failure = write(save_download_sql, {stored_id(id), info_json, job_json, queue_pos});
  }
  if (failure) log_error(fmt::format("store: couldn't save download {}: {}", id, *failure));
}

// An id without a row is no failure: the statement then deletes nothing.
void Store::delete_download(std::uint64_t id) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    failure = write(delete_download_sql, {stored_id(id)});
  }
  if (failure) log_error(fmt::format("store: couldn't delete download {}: {}", id, *failure));
}

// Renews updated_at for the given ids. For 7, 1, 2, 3 the sorted list splits into 1 to 3 and 7 to
// 7, so two statements run. A duplicate starts a new run and only stamps its row again; an empty
// list runs none.
void Store::stamp_downloads(std::span<const std::uint64_t> ids) {
  // Ids mostly come in long runs (1, 2, 3, ...): one statement stamps a whole run.
  // Runs are taken in the column's own (signed) order.
  std::vector<std::int64_t> sorted;
  sorted.reserve(ids.size());
  for (std::uint64_t id : ids)
    sorted.push_back(stored_id(id));
  std::ranges::sort(sorted);
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    for (std::size_t first = 0; first < sorted.size();) {
      std::size_t last = first;
      // The check against the maximum comes before the addition, which would overflow for the
      // largest id.
      while (last + 1 < sorted.size() && sorted[last] < std::numeric_limits<std::int64_t>::max() &&
             sorted[last + 1] == sorted[last] + 1)
        ++last;
      auto failed = write(stamp_downloads_sql, {sorted[first], sorted[last]});
      // A failed run doesn't stop the later ones; the first error is the one logged.
      if (failed && !failure) failure = std::move(failed);
      first = last + 1;
    }
  }
  if (failure) log_error(fmt::format("store: couldn't save the loaded downloads: {}", *failure));
}

void Store::save_setting(std::string_view key, std::string_view value) {
  std::optional<std::string> failure;
  {
    std::lock_guard lock(mutex_);
    failure = write(save_setting_sql, {key, value});
  }
  if (failure) log_error(fmt::format("store: couldn't save the setting `{}`: {}", key, *failure));
}

bool texts_are_utf8(const StoredDownloadRowView& row) {
  return unicode::is_valid_utf8(row.info_json) && unicode::is_valid_utf8(row.job_json);
}

// Copies each row, since the views end with the next step, and leaves out rows with invalid UTF-8,
// which visit_download_rows itself passes on unchecked.
std::vector<StoredDownloadRow> Store::load_download_rows() {
  std::vector<StoredDownloadRow> rows;
  visit_download_rows([&rows](const StoredDownloadRowView& row) {
    if (!texts_are_utf8(row)) return;
    rows.push_back({row.id, std::string(row.info_json), std::string(row.job_json), row.queue_pos});
  });
  return rows;
}

// Logs the first read failure of this store and stays silent after that, so a damaged file doesn't
// fill the log. Callers hold mutex_, which guards the flag and keeps the error message that of
// their own call.
void Store::note_read_failure(int rc) {
  if (rc == SQLITE_ROW || rc == SQLITE_DONE || read_failure_noted_) return;
  read_failure_noted_ = true;
  log_error(fmt::format("store: couldn't read the database ({}); what it can't read is left out",
                        sqlite3_errmsg(db_)));
}

// Visits rows in the order of their stored ids. mutex_ is held for the whole walk, so calls from
// other threads wait for it. An error midway ends the walk, but rows already visited stay visited.
void Store::visit_download_rows(const std::function<void(const StoredDownloadRowView&)>& visit) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, load_downloads_sql);
  if (!stmt.prepared()) return note_read_failure(sqlite3_errcode(db_));
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    if (auto row = view_download_row(stmt.get())) visit(*row);
  }
  note_read_failure(rc);
}

// Returns 0 for an empty table, for a failed read and for a largest stored value that isn't
// positive.
std::uint64_t Store::max_download_id() {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, max_id_sql);
  if (!stmt.prepared()) {
    note_read_failure(sqlite3_errcode(db_));
    return 0;
  }
  const int rc = sqlite3_step(stmt.get());
  note_read_failure(rc);
  if (rc != SQLITE_ROW) return 0;
  auto max = column_int64(stmt.get(), 0);
  return max && *max > 0 ? static_cast<std::uint64_t>(*max) : 0;
}

// A missing key, a failed read and a value that isn't valid UTF-8 text all give nullopt; a missing
// key isn't logged.
std::optional<std::string> Store::read_setting(std::string_view key) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, read_setting_sql);
  if (!stmt.prepared() || bind_all(stmt.get(), {key}) != SQLITE_OK) {
    note_read_failure(sqlite3_errcode(db_));
    return std::nullopt;
  }
  const int rc = sqlite3_step(stmt.get());
  note_read_failure(rc);
  if (rc != SQLITE_ROW) return std::nullopt;
  return column_text(stmt.get(), 0);
}

// Returns the stored id, or makes and saves one when none of the right form is found. id_mutex_ is
// held throughout, so two first callers get the same id; it is taken before mutex_, an order to
// keep. If saving fails, id_ still keeps the id for this store's life.
std::string Store::id() {
  std::lock_guard lock(id_mutex_);
  if (!id_.empty()) return id_;
  std::string id = read_setting(store_id_key).value_or("");
  if (!is_store_id(id)) {
    id = new_store_id();
    save_setting(store_id_key, id);
  }
  id_ = std::move(id);
  return id_;
}

// The setting is JSON, and only a plain true counts; a missing, unreadable or other value means
// false.
bool Store::read_extension_seen() {
  auto value = read_setting(extension_seen_key);
  if (!value) return false;
  auto parsed = json::parse(*value);
  return parsed && parsed->is_bool() && parsed->as_bool();
}

// Once the stored flag reads true, later calls return early without the callback. The flag is
// saved before the callback runs, and an empty callback is skipped.
void Store::mark_extension_seen(const std::function<void()>& emit_connected) {
  if (read_extension_seen()) return;
  save_setting(extension_seen_key, "true");
  if (emit_connected) emit_connected();
}

}  // namespace velmora
