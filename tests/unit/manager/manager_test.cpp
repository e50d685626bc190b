/*
 * Checks that a Manager restores its state from a SQLite store, hands out ids, settings and link
 * contexts correctly, and aborts when a callback reaches back into it. Most tests write rows or
 * settings through a Store, let that Store go, then create a Manager on the same folder and
 * question it. ManagerParts gives them the locked internals where the public calls show too
 * little. Commits must run with the downloads lock held, and the update callback runs inside that
 * lock, which is why the death tests can provoke a lock error from a callback.
 */
#include "manager/manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "manager/commit.h"
#include "manager/download_removal.h"
#include "manager/job_actions.h"
#include "manager/manager_parts.h"
#include "manager/settings_apply.h"
#include "manager_fixture.h"
#include "settings/settings_json.h"
#include "support/scoped_env.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Column values of the downloads table, read with a connection of the test's own.
std::vector<std::string> column(const fs::path& db_file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(db_file.c_str(), &db);
  std::vector<std::string> out;
  sqlite3_stmt* stmt = nullptr;
  // The check does not stop the function, because a fatal assertion cannot be used in one that
  // returns a value. After a failed prepare the statement stays null, so the step below returns an
  // error instead of a row and the result is empty.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    // A NULL column comes back as a null pointer, which a std::string must not be built from. It
    // is stored as an empty string, so callers cannot tell NULL from empty text.
    out.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return out;
}

class ManagerTest : public test::ManagerFixture {
 protected:
  // The queue position is handed over separately as well as the info JSON. A job that cannot be
  // written makes value() throw, so the test fails here instead of storing a bad row.
  void save_row(Store& store, std::uint64_t id, const DownloadInfo& info, const Job& job) {
    store.save_download(id, write_info_json(info), write_job(job).value(), info.queue_pos);
  }
  fs::path db_file() const { return folder / std::string(store_file_name); }
};

TEST_F(ManagerTest, ActiveRowsComeBackPausedWithoutANewLogLineAndEveryRowIsSavedAgain) {
  const Job job = make_file_job(folder / "Downloads", "a.zip");
  // Row 4 was active when the program stopped. It carries both live transfer figures, which must
  // be dropped on load, and a progress and speed limit, which must survive.
  DownloadInfo merging = make_info(4, DownloadState::merging);
  merging.speed = 1000.0;
  merging.eta = 12;
  merging.connections = 3;
  merging.progress = 0.5;
  merging.speed_limit_kbps = 300;
  DownloadInfo done = make_info(2, DownloadState::done);
  done.finished_at = start_ms + 5;
  {
    // The block releases the store before the test edits the file with its own connection and the
    // Manager opens it again.
    auto store = open_store();
    save_row(*store, 4, merging, job);
    save_row(*store, 2, done, job);
    // Only the info is broken here; the job is valid. Giving this row the highest id also shows
    // whether unreadable rows still count when the next id is chosen.
    store->save_download(9, "{not json", write_job(job).value(), 0);
  }
  sqlite3* db = nullptr;
  sqlite3_open(db_file().c_str(), &db);
  // With every timestamp at zero, any row whose updated_at is above zero afterwards must have been
  // saved by the Manager while starting.
  sqlite3_exec(db, "UPDATE downloads SET updated_at = 0", nullptr, nullptr, nullptr);
  sqlite3_close(db);

  auto manager = make_manager();

  // The expected record differs from the stored one in the state and three cleared fields only.
  // Speed, time left and connections describe a running transfer, so they mean nothing once it is
  // paused.
  DownloadInfo paused = merging;
  paused.state = DownloadState::paused;
  paused.speed.reset();
  paused.eta.reset();
  paused.connections.reset();
  EXPECT_EQ(manager->get_download_info(4), paused);
  EXPECT_EQ(manager->get_download_info(2), done);
  EXPECT_FALSE(manager->get_download_info(9).has_value());
  EXPECT_TRUE(updates.empty());

  EXPECT_EQ(column(db_file(), "SELECT info FROM downloads WHERE id = 4"),
            std::vector<std::string>{write_info_json(paused)});
  // The unreadable row keeps its text exactly and is missing from the rewritten ids below, while
  // the finished row 2 is rewritten although nothing in it changed.
  EXPECT_EQ(column(db_file(), "SELECT info FROM downloads WHERE id = 9"),
            std::vector<std::string>{"{not json"});
  EXPECT_EQ(column(db_file(), "SELECT id FROM downloads WHERE updated_at > 0 ORDER BY id"),
            (std::vector<std::string>{"2", "4"}));

  {
    // The guard must live until the end of the block: the entry is a reference into the locked
    // map, and the commit below aborts without the lock.
    auto downloads = ManagerParts::downloads(*manager).lock();
    DownloadEntry& entry = downloads->at(4);
    EXPECT_EQ(entry.queue_pos, 4);
    EXPECT_FALSE(entry.control);
    EXPECT_EQ(entry.stop_intent, StopIntent::none);
    // The stored limit of 300 becomes 300 * 1024 = 307200 bytes a second, and the bucket starts
    // with a quarter of that, 76800 tokens, not a full second's worth.
    EXPECT_EQ(entry.limiter->rate(), 300u * 1024u);
    EXPECT_DOUBLE_EQ(entry.limiter->tokens(), 300.0 * 1024 * 0.25);
    // The state it came back in counts as logged: committing it adds no line.
    commit_download(*manager, entry);
    EXPECT_EQ(entry.info.log.size(), 1u);
  }
  // Above the unreadable row as well as every loaded one.
  EXPECT_EQ(manager->take_download_id(), 10u);
  EXPECT_EQ(manager->take_download_id(), 11u);
}

TEST_F(ManagerTest, AfterARestartTheNextIdFollowsTheHighestStoredId) {
  {
    auto store = open_store();
    const Job job = make_file_job(folder.path(), "x");
    for (std::uint64_t id : {1, 2, 3})
      save_row(*store, id, make_info(id, DownloadState::done), job);
    // Ids are not remembered beyond the rows that use them. With row 3 gone the highest stored id
    // is 2, so 3 is given out a second time.
    store->delete_download(3);
  }
  auto manager = make_manager();
  EXPECT_EQ(manager->last_id(), 2u);
  EXPECT_EQ(manager->take_download_id(), 3u);
}

TEST_F(ManagerTest, EmptyStoreStartsWithDefaultsAndIdOne) {
  auto manager = make_manager();
  EXPECT_TRUE(manager->collect_downloads().empty());
  EXPECT_FALSE(manager->get_download_info(1).has_value());
  EXPECT_EQ(manager->take_download_id(), 1u);
  EXPECT_EQ(manager->snapshot_settings(), make_default_settings());
  // The main queue counts as running even though nothing was ever stored about it, so a new
  // installation needs no start command.
  EXPECT_EQ(*ManagerParts::running_queues(*manager).lock(), (QueueSet{"main"}));
  EXPECT_TRUE(ManagerParts::busy_queues(*manager).lock()->empty());
  EXPECT_EQ(manager->global_limiter()->rate(), 0u);
  EXPECT_EQ(manager->global_limiter()->tokens(), 0.0);
  EXPECT_EQ(manager->hourly_limiter()->rate(), 0u);
  EXPECT_EQ(*ManagerParts::default_folder(*manager).lock(), folder / "Downloads");
  EXPECT_EQ(manager->ytdlp_cache_dir(), folder / "yt-dlp");
  EXPECT_FALSE(ManagerParts::recapture_wait(*manager).lock()->has_value());
  (*manager->queue_finished_hook())(Queue{});  // a no-op until the shell installs its own
}

TEST_F(ManagerTest, ReadsTheStoredSettingsAndFallsBackToTheDefaults) {
  Settings stored = make_default_settings();
  stored.max_concurrent = 5;
  stored.download_dir = "/srv/files";
  // The temporary store is destroyed at the end of this statement, before the Manager opens the
  // same folder.
  open_store()->save_setting(settings_key, write_settings(stored));
  EXPECT_EQ(make_manager()->snapshot_settings(), stored);

  // A record with just one field does not get merged with the defaults; the whole of it gives way
  // to them.
  open_store()->save_setting(settings_key, R"({"connections":8})");
  EXPECT_EQ(make_manager()->snapshot_settings(), make_default_settings());
}

TEST_F(ManagerTest, CollectsNewestFirstAndCopiesRecords) {
  auto manager = make_manager();
  // The ids go in out of order, so the expected 10, 7, 3 can come only from sorting by id, not
  // from the order of insertion.
  for (std::uint64_t id : {3, 10, 7}) {
    insert(*manager, make_info(id, DownloadState::queued), make_file_job(folder.path(), "f"));
  }
  std::vector<std::uint64_t> ids;
  for (const DownloadInfo& info : manager->collect_downloads())
    ids.push_back(info.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{10, 7, 3}));

  auto copy = manager->get_download_info(7).value();
  copy.title = "changed";
  EXPECT_EQ(manager->get_download_info(7)->title, "file7.zip");
  // The lock is held by a temporary and released at the end of the statement. Keeping it in a
  // variable would make the look-up below take the same lock twice and abort.
  ManagerParts::downloads(*manager).lock()->erase(7);
  EXPECT_FALSE(manager->get_download_info(7).has_value());
}

TEST_F(ManagerTest, ConcurrentIdsAreDistinct) {
  auto manager = make_manager();
  std::vector<std::uint64_t> ids(4000);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop changes it while threads start.
    // Thread t writes only slots t * 1000 to t * 1000 + 999, so the vector itself needs no lock.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i)
        ids[t * 1000 + i] = manager->take_download_id();
    });
  }
  for (auto& thread : threads)
    thread.join();
  // Sorting puts equal ids side by side. No neighbours alike, a first id of 1 and a last of 4000
  // together prove that 4000 calls gave every number once, with no gap.
  std::ranges::sort(ids);
  EXPECT_EQ(std::ranges::adjacent_find(ids), ids.end());
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 4000u);
}

TEST_F(ManagerTest, ProbeContextsSkipEmptyContextsAndAreSharedByAdds) {
  auto manager = make_manager();
  manager->store_probe_context("p1", LinkContext{});
  EXPECT_EQ(manager->find_probe_context("p1"), LinkContext{});
  const LinkContext context{"https://example.com/page", {}};
  manager->store_probe_context("p2", context);
  EXPECT_EQ(manager->find_probe_context("p2"), context);
  EXPECT_EQ(manager->find_probe_context("p2"), context);  // an add does not consume it
}

TEST_F(ManagerTest, ContextMapsAreEmptiedAbove20LinksAnd40Probes) {
  auto manager = make_manager();
  const LinkContext context{"https://example.com/page", {}};
  // The limit is tested before an insert, not after it. The 21st link finds 20 entries, which is
  // not above 20, so it is added and all 21 remain; the probes reach 41 in the same way.
  for (int i = 0; i <= 20; ++i)
    manager->remember_link_context("l" + std::to_string(i), context);
  for (int i = 0; i <= 40; ++i)
    manager->store_probe_context("p" + std::to_string(i), context);
  EXPECT_TRUE(manager->find_link_context("l0").has_value());
  EXPECT_EQ(manager->find_probe_context("p0"), context);

  // This insert finds 21 entries, empties the map and then adds its own, so even the recent l20 is
  // lost and l-new stands alone.
  manager->remember_link_context("l-new", context);
  manager->store_probe_context("p-new", context);
  EXPECT_FALSE(manager->find_link_context("l0").has_value());
  EXPECT_FALSE(manager->find_link_context("l20").has_value());
  EXPECT_TRUE(manager->find_link_context("l-new").has_value());
  EXPECT_EQ(manager->find_probe_context("p40"), LinkContext{});
  EXPECT_EQ(manager->find_probe_context("p-new"), context);
}

// A fresh account often has no Downloads folder: the profile itself serves until one exists.
TEST_F(ManagerTest, TheDefaultFolderIsTheProfilesDownloadsFolderElseTheProfile) {
  test::ScopedEnv env;
  // Points the profile into the test folder, and the configuration directory at a path this test
  // does not create, so the result does not depend on the account running the test.
  env.set("USERPROFILE", folder.path().string())
      .set("XDG_CONFIG_HOME", (folder / "config").string());
  // Each call builds a fresh Manager from a setup that names no default folder, so the Manager
  // must work it out again. The path is returned by value, since the lock and the Manager are gone
  // after the return.
  const auto default_folder = [&] {
    ManagerSetup setup;
    setup.store = open_store();
    setup.clock = &clock;
    return *ManagerParts::default_folder(*Manager::create(std::move(setup))).lock();
  };
  EXPECT_EQ(default_folder(), folder.path());
  std::filesystem::create_directories(folder / "Downloads");
  EXPECT_EQ(default_folder(), folder / "Downloads");
}

TEST_F(ManagerTest, ACallbackThatCallsBackIntoTheManagerAborts) {
  // The threadsafe style runs the test program again for each death check instead of continuing in
  // a forked copy, which could hang on locks held by other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::shared_ptr<Manager> manager;
  // The callback captures the pointer by reference because the Manager does not exist yet. It is
  // assigned before the first commit can run the callback.
  manager = make_manager([&](const DownloadInfo& info) { manager->get_download_info(info.id); });
  insert(*manager, make_info(1, DownloadState::queued), make_file_job(folder.path(), "a"));
  // The commit itself is legal here, as the lock is held. The abort comes from the callback, whose
  // look-up asks for the downloads lock again on the same thread.
  EXPECT_DEATH(
      {
        auto downloads = ManagerParts::downloads(*manager).lock();
        commit_download(*manager, downloads->at(1));
      },
      "lock order violation: taking downloads while holding downloads");
  EXPECT_DEATH(
      {
        DownloadEntry loose;
        commit_download(*manager, loose);
      },
      "the commit step runs without holding downloads");
}

// The hook is how the callbacks learn the settings without reading the Manager: it sees the loaded
// record at once and every applied one after it.
TEST_F(ManagerTest, TheSettingsHookSeesTheLoadedSettingsAndEveryChange) {
  Settings stored = make_default_settings();
  stored.notify = false;
  stored.language = "ar";
  open_store()->save_setting(settings_key, write_settings(stored));
  std::vector<Settings> seen;
  ManagerSetup setup = base_setup();
  setup.settings_hook = [&](const Settings& settings) { seen.push_back(clone_settings(settings)); };
  auto manager = Manager::create(std::move(setup));
  // The first call arrives during create(), before any setting has been changed.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], manager->snapshot_settings());
  EXPECT_FALSE(seen[0].notify);

  Settings next = manager->snapshot_settings();
  next.notify = true;
  next.language = "en";
  // The hook must get the record as cleaned by apply_settings, not the one passed in, so the
  // comparison uses the returned value.
  const Settings cleaned = apply_settings(manager, std::move(next));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], cleaned);
  EXPECT_TRUE(seen[1].notify);
  EXPECT_EQ(seen[1].language, "en");
}

// Whatever part of the Manager a callback reaches for, it is stopped: the callbacks run under
// `downloads` and must only enqueue.
TEST_F(ManagerTest, ACallbackThatReachesIntoAnyPartOfTheManagerAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Pairs a call into the Manager with the lock name that the abort message must contain.
  struct Case {
    std::function<void(Manager&)> reach;
    std::string lock;
  };
  const std::vector<Case> cases = {
      {[](Manager& m) { m.snapshot_settings(); }, "settings"},
      {[](Manager& m) { m.get_http_client(); }, "http_client"},
      {[](Manager& m) { m.read_stored_setting(settings_key); }, "store"},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Manager> manager;
    manager = make_manager([&](const DownloadInfo&) { c.reach(*manager); });
    insert(*manager, make_info(1, DownloadState::queued), make_file_job(folder.path(), "a"));
    // Pausing a queued download commits it, and that commit runs the update callback which makes
    // the forbidden call.
    EXPECT_DEATH(pause_job(*manager, 1), "a callback of the Manager takes " + c.lock);
  }

  ManagerSetup setup = base_setup();
  std::shared_ptr<Manager> manager;
  // Removal has a callback of its own that receives only the id, so the rule is checked on this
  // path separately from the update callback.
  setup.removal_callback = [&](std::uint64_t) { manager->snapshot_settings(); };
  manager = Manager::create(std::move(setup));
  insert(*manager, make_info(1, DownloadState::done), make_file_job(folder.path(), "a"));
  EXPECT_DEATH(static_cast<void>(remove_from_list(manager, 1)),
               "a callback of the Manager takes settings");
}

}  // namespace
}  // namespace velmora
