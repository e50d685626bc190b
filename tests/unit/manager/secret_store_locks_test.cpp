// The secret store can take seconds to answer (a locked keyring asks the user), so the Manager
// never reaches it while holding one of its locks: every download's progress would stall behind it.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "engine/segmented_engine.h"
#include "loopback_manager_fixture.h"
#include "manager/add_download.h"
#include "manager/job_actions.h"
#include "manager/link_refresh.h"
#include "manager/lock_rank.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/queue_pump.h"
#include "manager/site_logins.h"
#include "system/credentials.h"

namespace velmora {
namespace {

// Passes every call on to the memory store and counts the calls made while the calling thread
// held a Manager lock.
class LockCheckingStore final : public SecretStore {
 public:
  explicit LockCheckingStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

  std::optional<StoredSecret> read(std::string_view target) override {
    note(target);
    return inner_->read(target);
  }
  std::expected<void, std::string> write(std::string_view target, std::string_view user,
                                         std::string_view secret) override {
    note(target);
    return inner_->write(target, user, secret);
  }
  void remove(std::string_view target) override {
    note(target);
    inner_->remove(target);
  }
  std::vector<std::string> targets(std::string_view prefix) override {
    note(prefix);
    return inner_->targets(prefix);
  }

  std::atomic<int> calls{0};
  std::atomic<int> calls_under_lock{0};

 private:
  void note(std::string_view target) {
    ++calls;
    for (std::size_t rank = 0; rank < lock_rank_count; ++rank) {
      if (holds_lock(static_cast<LockRank>(rank))) {
        ADD_FAILURE() << target << " reached under " << lock_rank_name(static_cast<LockRank>(rank));
        ++calls_under_lock;
      }
    }
  }

  std::shared_ptr<SecretStore> inner_;
};

class SecretStoreLocksTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override {
    ManagerSetup setup = base_setup();
    setup.secret_store = checking;
    setup.http_engine = std::make_shared<SegmentedHttpEngine>(test::quick_timings());
    start_manager(std::move(setup));
    std::filesystem::create_directories(folder / "Downloads");
  }

  // The loopback file behind a Basic login for ann, as typed with `user_info` and "@".
  std::string link_with(std::string_view user_info) const {
    const std::string plain = server.url("/file?size=50000&auth=ann:s3cret");
    return fmt::format("http://{}@{}", user_info, plain.substr(std::string_view("http://").size()));
  }

  std::shared_ptr<LockCheckingStore> checking = std::make_shared<LockCheckingStore>(secret_store);
};

TEST_F(SecretStoreLocksTest, AddRefreshLoginRunAndCancelReachTheStoreWithNoLockHeld) {
  // A remembered login is read from the store for each request of a probe.
  ASSERT_TRUE(write_credential(*secret_store, site_login_key("127.0.0.1"), "ann", "s3cret"));
  ASSERT_TRUE(probe_url(*manager, server.url("/file?size=10&auth=ann:s3cret"), std::nullopt));

  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  auto probe = probe_url(*manager, link_with("ann:s3cret"), std::nullopt);
  ASSERT_TRUE(probe.has_value()) << probe.error();
  DownloadRequest request;
  request.probe_id = probe->probe_id;
  request.option_id = "file";
  auto added = add_from_probe(manager, request);
  ASSERT_TRUE(added.has_value()) << added.error().message;

  pause_job(*manager, added->id);
  for (const std::string& link : {link_with("ann:n3w"), link_with("ann"), link_with("ann:s3cret")})
    ASSERT_TRUE(refresh_job_url(manager, added->id, link, {}).has_value()) << link;

  ManagerParts::settings(*manager).lock()->max_concurrent = 3;
  pump_queue(manager);
  ASSERT_TRUE(wait_state(added->id, DownloadState::done));
  EXPECT_GE(checking->calls.load(), 6);
  EXPECT_EQ(checking->calls_under_lock.load(), 0);
}

}  // namespace
}  // namespace velmora
