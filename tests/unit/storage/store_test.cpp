/*
 * Runs the store against a real SQLite file in a temporary folder made for each test. Rows and
 * settings are written through the store, then checked by its own reads or through Peek, a second
 * connection that also plants rows, resets stamps and holds locks. load_downloads turns the rows
 * into Info and Job with the two readers here, on the calling thread or spread over several.
 * reopen() closes the store before opening the folder again, so what is found afterwards came from
 * the disk.
 */
#include "storage/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

#include "core/json/record_reader.h"
#include "core/log.h"
#include "storage/stored_downloads.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Stand-ins for the download and job records of the manager layer.
struct Info {
  // The id inside the JSON text, which may differ from the row's id column.
  std::uint64_t id = 0;
  std::string title;
};
struct Job {
  std::string type;
};

// Both fields are required, and a missing or repeated one fails the read; the tests below use this
// to make rows that load_downloads skips.
json::Status read_info(json::Cursor& c, Info& out) {
  json::RecordReader r("struct DownloadInfo");
  r.required("id", out.id).required("title", out.title);
  return r.read(c);
}
json::Status read_job(json::Cursor& c, Job& out) {
  json::RecordReader r("enum Job");
  r.required("type", out.type);
  return r.read(c);
}

std::vector<StoredDownload<Info, Job>> load(Store& store) {
  return load_downloads<Info, Job>(store, read_info, read_job);
}

// A second connection of the test's own, to look at and tamper with the file.
class Peek {
 public:
  explicit Peek(const fs::path& file) { sqlite3_open(file.c_str(), &db_); }
  ~Peek() { sqlite3_close(db_); }

  void exec(const std::string& sql) {
    // A failed ASSERT returns from exec alone: the test is marked as failed but runs on. The text
    // may hold several statements, as a whole BEGIN to COMMIT does further down.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_) << "\n"
        << sql;
  }
  // Each row's columns as text, joined by '|'.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) row += '|';
        const auto* text = sqlite3_column_text(stmt, i);
        // SQLite gives numbers as text too, and a null pointer for NULL. The text is copied here
        // because the pointer ends with the next step.
        row += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
      out.push_back(row);
    }
    // Must come before the connection closes: sqlite3_close refuses while a statement is still
    // open.
    sqlite3_finalize(stmt);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's real name over the X's, so the string has to be writable and is
    // read only after the call.
    std::string pattern = (fs::temp_directory_path() / "velmora-store-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    reopen();
  }
  void TearDown() override {
    // The store lets go of its files before their folder is removed.
    store_.reset();
    fs::remove_all(folder_);
  }
  void reopen() {
    // The old store goes first, so two are never open on the same file. If opening fails, store_
    // stays null.
    store_.reset();
    auto opened = Store::open(folder_);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    store_ = std::move(*opened);
  }
  fs::path file() const { return folder_ / "velmora.db"; }

  fs::path folder_;
  std::unique_ptr<Store> store_;
};

// For 7 this gives {"id":7,"title":"t7"}.
std::string info_text(std::uint64_t id) {
  return R"({"id":)" + std::to_string(id) + R"(,"title":"t)" + std::to_string(id) + R"("})";
}
const std::string job_text = R"({"type":"file"})";

TEST_F(StoreTest, OpenCreatesAPrivateFileWithTheTables) {
  struct stat st {};
  ASSERT_EQ(stat(file().c_str(), &st), 0);
  // The mask drops the file type bits; what is left must be reading and writing for the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The log beside the database holds the same rows and must be as private. Saving first makes
  // sure that it exists.
  store_->save_download(1, info_text(1), job_text, 0);
  ASSERT_EQ(stat((file().string() + "-wal").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Peek peek(file());
  // WAL mode is kept in the database file, so another connection sees it as well.
  EXPECT_EQ(peek.rows("PRAGMA journal_mode"), std::vector<std::string>{"wal"});
  // name|type|notnull|default|pk for each column.
  EXPECT_EQ(
      peek.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                "pragma_table_info('downloads')"),
      (std::vector<std::string>{"id|INTEGER|0|NULL|1", "info|TEXT|1|NULL|0", "job|TEXT|1|NULL|0",
                                "queue_pos|INTEGER|1|0|0", "updated_at|INTEGER|1|unixepoch()|0"}));
  EXPECT_EQ(peek.rows("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                      "pragma_table_info('settings')"),
            (std::vector<std::string>{"key|TEXT|0|NULL|1", "value|TEXT|1|NULL|0"}));
}

TEST_F(StoreTest, OpenFailsWhereNoDatabaseCanBe) {
  // A missing folder is an error; the store doesn't create it.
  EXPECT_FALSE(Store::open(folder_ / "missing").has_value());

  fs::create_directories(folder_ / "dir" / "velmora.db");
  EXPECT_FALSE(Store::open(folder_ / "dir").has_value());

  fs::create_directories(folder_ / "junk");
  {
    std::FILE* f = std::fopen((folder_ / "junk" / "velmora.db").c_str(), "w");
    std::fputs("this is not a database, just text that is long enough to have a header...", f);
    std::fclose(f);
  }
  // SQLite itself opens such a file without complaint and fails at the first read, so Store::open
  // has to touch the content before it reports success.
  auto junk = Store::open(folder_ / "junk");
  ASSERT_FALSE(junk.has_value());
  EXPECT_NE(junk.error().find("velmora.db"), std::string::npos) << junk.error();
}

TEST_F(StoreTest, RowsAndKeysSurviveAReopen) {
  store_->save_download(2, info_text(2), job_text, -5);
  store_->save_download(1, info_text(1), job_text, 7);
  store_->save_setting("settings", R"({"connections":8,"maxConcurrent":3})");
  reopen();
  reopen();  // opening an existing database changes nothing

  // Rows come back by id, neither in the order saved (2, 1) nor by queue position, where -5 would
  // put row 2 first.
  EXPECT_EQ(store_->load_download_rows(),
            (std::vector<StoredDownloadRow>{{1, info_text(1), job_text, 7},
                                            {2, info_text(2), job_text, -5}}));
  EXPECT_EQ(store_->read_setting("settings"), R"({"connections":8,"maxConcurrent":3})");
  EXPECT_EQ(store_->read_setting("subscriptions"), std::nullopt);
  EXPECT_EQ(store_->max_download_id(), 2u);
}

TEST_F(StoreTest, SavingAgainReplacesTheRowAndStampsIt) {
  store_->save_download(5, info_text(5), job_text, 1);
  store_->save_setting("subscriptions", "[]");
  Peek peek(file());
  // Stamps count whole seconds, so a second save within the same second would look unstamped.
  // Starting from 0 makes the new stamp plain.
  peek.exec("UPDATE downloads SET updated_at = 0");
  const std::time_t before = std::time(nullptr);
  store_->save_download(5, R"({"id":5,"title":"new"})", R"({"type":"media"})", 9);
  store_->save_setting("subscriptions", R"([{"id":"s"}])");

  // The comparison yields 1 when the row was stamped at or after `before`, which is the last
  // column expected below.
  auto rows = peek.rows("SELECT id, info, job, queue_pos, updated_at >= " + std::to_string(before) +
                        " FROM downloads");
  EXPECT_EQ(rows, std::vector<std::string>{R"(5|{"id":5,"title":"new"}|{"type":"media"}|9|1)"});
  EXPECT_EQ(peek.rows("SELECT key, value FROM settings"),
            std::vector<std::string>{R"(subscriptions|[{"id":"s"}])"});
}

TEST_F(StoreTest, StampingTouchesExactlyTheGivenRows) {
  // Around the ends of the id column's signed range too: 2^63 is stored as its lowest value.
  const std::uint64_t highest = std::numeric_limits<std::int64_t>::max();
  std::vector<std::uint64_t> stored = {1, 2, 3, 4,           5,       6,
                                       7, 8, 9, highest - 1, highest, highest + 1};
  for (std::uint64_t id : stored)
    store_->save_download(id, info_text(1), job_text, 0);
  Peek peek(file());
  peek.exec("UPDATE downloads SET updated_at = 0");

  // Out of order on purpose, with a run (1 to 3), single ids and gaps, whose neighbours 4, 6, 9
  // and highest - 1 must stay at 0. The last two are adjacent as unsigned numbers but lie at
  // opposite ends of the signed column, so one range can't span them.
  const std::vector<std::uint64_t> stamped = {8, 1, 2, 3, 5, 7, highest, highest + 1};
  store_->stamp_downloads(stamped);

  EXPECT_EQ(peek.rows("SELECT id FROM downloads WHERE updated_at > 0 ORDER BY id"),
            (std::vector<std::string>{"-9223372036854775808", "1", "2", "3", "5", "7", "8",
                                      "9223372036854775807"}));
  // All rows were saved with the same text, so a full count shows that stamping neither changed a
  // record nor added or lost a row.
  EXPECT_EQ(peek.rows("SELECT COUNT(*) FROM downloads WHERE info = '" + info_text(1) + "'"),
            std::vector<std::string>{std::to_string(stored.size())});
}

TEST_F(StoreTest, DeleteRemovesOnlyThatRow) {
  store_->save_download(1, info_text(1), job_text, 0);
  store_->save_download(2, info_text(2), job_text, 0);
  store_->delete_download(1);
  // Deleting an id that isn't there does nothing.
  store_->delete_download(42);
  ASSERT_EQ(store_->load_download_rows().size(), 1u);
  EXPECT_EQ(store_->load_download_rows()[0].id, 2u);
}

TEST_F(StoreTest, UnreadableRowsAreSkippedButCountForTheHighestId) {
  EXPECT_EQ(store_->max_download_id(), 0u);
  // Whitespace after the record is allowed, so this row loads; other text after it, as in row 3,
  // makes a row unreadable.
  store_->save_download(1, info_text(1) + " \t\r\n", job_text, 3);
  store_->save_download(2, "{not json", job_text, 0);
  store_->save_download(3, info_text(3), R"({"type":"file"} x)", 0);
  store_->save_download(4, R"({"id":4,"title":"a","title":"b"})", job_text, 0);
  store_->save_download(5, info_text(5), R"({"kind":"file"})", 0);
  store_->save_download(6, info_text(99), job_text, 0);
  Peek peek(file());
  peek.exec("INSERT INTO downloads (id, info, job) VALUES (7, X'7B7D', '{}')");  // a blob
  // SQLite keeps text that it can't turn into a number as text, even in an INTEGER column, so this
  // queue position is no integer.
  peek.exec("INSERT INTO downloads (id, info, job, queue_pos) VALUES (8, '{}', '{}', 'x')");
  // The byte FF never occurs in valid UTF-8. It is a literal of its own because a hex escape would
  // swallow any hex digits after it.
  peek.exec(R"(INSERT INTO downloads (id, info, job) VALUES (9, '{"id":9,"title":"bad)" +
            std::string("\xFF") + R"("}', '{"type":"file"}'))");
  peek.exec("INSERT INTO downloads (id, info, job) VALUES (10, 'x', 'y')");

  auto loaded = load(*store_);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].id, 1u);
  EXPECT_EQ(loaded[0].info.title, "t1");
  EXPECT_EQ(loaded[0].queue_pos, 3);
  // The id is the column's, not the one inside the record.
  EXPECT_EQ(loaded[1].id, 6u);
  EXPECT_EQ(loaded[1].info.id, 99u);
  // Row 10 can't be read but still holds its id, so a next id counted from here doesn't land on a
  // row that is still in the table.
  EXPECT_EQ(store_->max_download_id(), 10u);
  // Skipped rows stay in the table.
  EXPECT_EQ(peek.rows("SELECT COUNT(*) FROM downloads"), std::vector<std::string>{"10"});
}

// A few thousand rows, every 97th unreadable in one of five ways, so that bad rows fall into
// many chunks; the rows that must load, each as "id|title|type|queue_pos".
std::vector<std::string> fill_with_scattered_bad_rows(Store& store, const fs::path& file) {
  std::vector<std::string> good;
  // Rows that save_download can't write, a blob and a text position, are gathered as SQL and run
  // after the batch has ended, since its open transaction would lock out the second connection.
  std::string bad_columns = "BEGIN;";
  {
    Store::Batch batch(store);
    for (std::uint64_t id = 1; id <= 3000; ++id) {
      const std::string n = std::to_string(id);
      // Ids 97, 194, 291, 388 and 485 take the branches for 1, 2, 3, 4 and 0, and so on. Up to
      // 3000 that makes 30 bad rows, six of each kind, and 2970 good ones.
      if (id % 97 != 0) {
        store.save_download(id, info_text(id), job_text, static_cast<std::int64_t>(id % 7));
        good.push_back(n + "|t" + n + "|file|" + std::to_string(id % 7));
      } else if (id / 97 % 5 == 0) {
        store.save_download(id, "{not json", job_text, 0);
      } else if (id / 97 % 5 == 1) {
        store.save_download(id, info_text(id), R"({"kind":"file"})", 0);
      } else if (id / 97 % 5 == 2) {
        // C3 opens a two-byte UTF-8 character whose second byte never comes.
        store.save_download(id, R"({"id":1,"title":")" + std::string("\xC3") + R"("})", job_text,
                            0);
      } else if (id / 97 % 5 == 3) {
        bad_columns += "INSERT INTO downloads (id, info, job) VALUES (" + n + ", X'7B7D', '{}');";
      } else {
        bad_columns += "INSERT INTO downloads (id, info, job, queue_pos) VALUES (" + n + ", '" +
                       info_text(id) + "', '" + job_text + "', 'x');";
      }
    }
  }
  Peek(file).exec(bad_columns + "COMMIT;");
  return good;
}

std::vector<std::string> describe(const std::vector<StoredDownload<Info, Job>>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) {
    out.push_back(std::to_string(row.id) + "|" + row.info.title + "|" + row.job.type + "|" +
                  std::to_string(row.queue_pos));
  }
  return out;
}

// Starts threads until the `refuse_from`th start, then refuses as a system out of threads does.
ThreadStarter counting_starter(std::shared_ptr<std::atomic<int>> starts, int refuse_from) {
  // The counter is shared, so copies of the starter count together and the test can read the total
  // afterwards.
  return [starts, refuse_from](std::function<void()> body) {
    // A refused start is counted too: with refuse_from 1 the first start runs, the second throws,
    // and the counter ends at 2.
    if ((*starts)++ >= refuse_from)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  };
}

TEST_F(StoreTest, ReadingSpreadOverThreadsLoadsWhatOneThreadLoads) {
  const std::vector<std::string> good = fill_with_scattered_bad_rows(*store_, file());
  constexpr int never = 1000;
  struct Case {
    const char* name;
    std::size_t threads;
    std::size_t chunk_bytes;
    int refuse_from;
    // Starts expected, the refused one included. After a refusal no further start is tried: three
    // threads with every start refused make 1, not 3.
    int starts_tried;
  };
  for (const Case& c : {
           Case{"on the calling thread alone", 0, 4096, never, 0},
           Case{"over three threads", 3, 4096, never, 3},
           Case{"every start refused", 3, 4096, 0, 1},
           Case{"one thread, then starts refused", 3, 4096, 1, 2},
           Case{"a store smaller than one chunk", 3, 1 << 30, never, 0},
       }) {
    SCOPED_TRACE(c.name);
    auto starts = std::make_shared<std::atomic<int>>(0);
    RowReading reading{c.chunk_bytes, c.threads, counting_starter(starts, c.refuse_from)};
    // The order must match too, however the chunks were shared out and whichever thread finished
    // first.
    EXPECT_EQ(describe(load_downloads<Info, Job>(*store_, read_info, read_job, reading)), good);
    EXPECT_EQ(*starts, c.starts_tried);
  }
}

TEST_F(StoreTest, AReaderThatThrowsLeavesNoThreadRunning) {
  fill_with_scattered_bad_rows(*store_, file());
  // Row 40 is in a chunk a thread reads; row 3000 in the last, which the caller reads.
  for (std::uint64_t failing : {40u, 3000u}) {
    SCOPED_TRACE(failing);
    auto throwing_read = [failing](json::Cursor& c, Info& out) {
      auto status = read_info(c, out);
      // Thrown after the record was read, since only then is its id known.
      if (out.id == failing) throw std::bad_alloc();
      return status;
    };
    auto starts = std::make_shared<std::atomic<int>>(0);
    RowReading reading{4096, 3, counting_starter(starts, 1000)};
    // The exception has to reach the caller even from another thread. One that escaped a thread,
    // or a thread destroyed without being joined, would end the whole test program.
    EXPECT_THROW((load_downloads<Info, Job>(*store_, throwing_read, read_job, reading)),
                 std::bad_alloc);
    EXPECT_EQ(*starts, 3);
  }
}

TEST_F(StoreTest, ACheckpointBesideWritesMovesABatchIntoTheDatabaseFile) {
  // Empties the log as well, so the size taken next is a firm starting point.
  Peek(file()).exec("PRAGMA wal_checkpoint(TRUNCATE)");  // the tables into the file
  const std::uintmax_t before = fs::file_size(file());
  std::uintmax_t batch_bytes = 0;
  {
    Store::Batch batch(*store_);
    for (std::uint64_t id = 1; id <= 2000; ++id) {
      store_->save_download(id, info_text(id), job_text, 0);
      // Counts the text alone, without ids or page overhead, so the file must grow by at least
      // this much.
      batch_bytes += info_text(id).size() + job_text.size();
    }
  }
  ASSERT_EQ(fs::file_size(file()), before);  // the batch's pages wait in the log

  // The copy runs beside the store's own writes, which don't wait for it; they stay in one
  // transaction meanwhile, so that no copy at their commits can stand in for this one.
  {
    Store::Batch more(*store_);
    std::thread copying([&] { store_->checkpoint(); });
    for (std::uint64_t id = 2001; id <= 2100; ++id)
      store_->save_download(id, info_text(id), job_text, 0);
    // Joined before the size is read and before `more` commits at the end of the block.
    copying.join();
    EXPECT_GE(fs::file_size(file()), before + batch_bytes);
  }
  EXPECT_EQ(load(*store_).size(), 2100u);
}

TEST_F(StoreTest, ExtensionSeenIsTrueOnlyForTheJsonTrue) {
  struct Case {
    std::optional<std::string> stored;
    bool seen;
  };
  // Whitespace around the value is fine; a string, a number, trailing text or nothing at all
  // doesn't count as true.
  const Case cases[] = {{std::nullopt, false}, {"true", true}, {" true\n", true}, {"false", false},
                        {"\"true\"", false},   {"1", false},   {"true x", false}, {"", false}};
  for (const Case& c : cases) {
    Peek peek(file());
    // Each case starts without the key, as the one before left it set.
    peek.exec("DELETE FROM settings");
    if (c.stored) store_->save_setting("extensionSeen", *c.stored);
    EXPECT_EQ(store_->read_extension_seen(), c.seen) << c.stored.value_or("(none)");

    int emitted = 0;
    store_->mark_extension_seen([&] { ++emitted; });
    EXPECT_EQ(emitted, c.seen ? 0 : 1) << c.stored.value_or("(none)");
    EXPECT_TRUE(store_->read_extension_seen());
    // A value that already counts as true may keep its own spelling, such as " true\n", so the
    // exact text is checked only where it was newly written.
    if (!c.seen) {
      EXPECT_EQ(store_->read_setting("extensionSeen"), "true");
    }
  }
}

TEST_F(StoreTest, ExtensionConnectsOnceForTheLifeOfTheDatabase) {
  int emitted = 0;
  auto emit = [&] { ++emitted; };
  store_->mark_extension_seen(emit);
  store_->mark_extension_seen(emit);
  reopen();
  store_->mark_extension_seen(emit);
  // The third call goes to a newly opened store, so the mark must come from the database and not
  // from memory.
  EXPECT_EQ(emitted, 1);
}

TEST_F(StoreTest, AFailedWriteIsLoggedAndTheNextSaveWritesIt) {
  const test::LogCapture log;
  store_->save_download(3, info_text(3), job_text, 0);
  {
    // Another writer holds the database; every write of the store fails at once.
    Peek holder(file());
    // IMMEDIATE takes the write lock at once, without waiting for a first write, so the three
    // calls below find the database busy.
    holder.exec("BEGIN IMMEDIATE");
    store_->save_download(3, R"({"id":3,"title":"lost"})", job_text, 0);
    store_->save_setting("settings", "{}");
    store_->delete_download(3);
    holder.exec("ROLLBACK");
  }

  const auto lines = log.lines();
  // One line for each failed write, in the order of the calls; none of them throws.
  ASSERT_EQ(lines.size(), 3u);
  for (const auto& [level, text] : lines)
    EXPECT_EQ(level, LogLevel::error) << text;
  EXPECT_NE(lines[0].text.find("download 3"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[1].text.find("settings"), std::string::npos) << lines[1].text;
  EXPECT_NE(lines[2].text.find("download 3"), std::string::npos) << lines[2].text;
  EXPECT_EQ(store_->load_download_rows()[0].info_json, info_text(3));

  // The failure leaves nothing behind that blocks later writes.
  store_->save_download(3, R"({"id":3,"title":"again"})", job_text, 0);
  EXPECT_EQ(store_->load_download_rows()[0].info_json, R"({"id":3,"title":"again"})");
}

TEST_F(StoreTest, DamagedPagesStartWithWhatCanBeReadAndOneLogLine) {
  // With about 2000 bytes to a row, 300 rows fill far more than the three pages asked for below.
  const std::string padding(2000, 'p');
  for (std::uint64_t id = 1; id <= 300; ++id)
    store_->save_download(id, R"({"id":)" + std::to_string(id) + R"(,"title":")" + padding + "\"}",
                          job_text, 0);
  // Closing the last connection moves the log into the database file. With the log still there,
  // intact pages could be read from it in place of the damaged ones.
  store_.reset();
  {
    // Every page after the first two: the table's pages, not the schema's.
    std::fstream db(file(), std::ios::in | std::ios::out | std::ios::binary);
    db.seekp(0, std::ios::end);
    const auto size = static_cast<std::size_t>(db.tellp());
    ASSERT_GT(size, 3u * 4096u);
    db.seekp(2 * 4096);
    // Overwrites exactly up to the old end, so the file keeps its size and only the content is
    // damaged.
    db << std::string(size - 2 * 4096, '\xA5');
  }
  // Capturing starts before the reopen, so a line logged while opening would count as well.
  const test::LogCapture log;
  reopen();
  (void)load(*store_);
  (void)store_->max_download_id();
  (void)load(*store_);

  const auto lines = log.lines();
  // Three reads meet the damage, but only one line is logged.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::error);
  EXPECT_NE(lines[0].text.find("couldn't read the database"), std::string::npos) << lines[0].text;
}

TEST_F(StoreTest, TheStoreIdIsMadeOnceAndKeptAcrossReopens) {
  const std::string id = store_->id();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(store_->id(), id);
  reopen();
  EXPECT_EQ(store_->id(), id);
  // Another database has an id of its own.
  const fs::path other = folder_ / "other";
  fs::create_directory(other);
  // Its folder lies inside folder_, so TearDown removes it too; this store is closed by then, at
  // the end of the test body.
  auto second = Store::open(other);
  ASSERT_TRUE(second.has_value());
  EXPECT_NE((*second)->id(), id);
}

}  // namespace
}  // namespace velmora
