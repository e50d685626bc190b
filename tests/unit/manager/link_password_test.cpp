// A password written into a link never reaches the database or a shown copy of the link: it
// waits in the secret store under the download's own key, bound to the link's user and host
// and to its database, and goes back into the link only for the server's requests.

#include "manager/link_password.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "loopback_manager_fixture.h"
#include "manager/add_download.h"
#include "manager/link_refresh.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/queue_pump.h"
#include "manager/site_logins.h"
#include "manager/stopped_download_cleanup.h"
#include "support/temp_folder.h"
#include "system/credentials.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Optional;

TEST(LinkPassword, OnlyThePasswordLeavesTheLinkAndComesBack) {
  struct Case {
    std::string_view link;
    std::string_view without;
    std::string_view user;
    std::optional<std::string_view> password;
    std::string_view owner;  // what the kept password is bound to
  };
  const Case cases[] = {
      {"https://ann:s3cret@h.test/x", "https://ann@h.test/x", "ann", "s3cret", "ann@h.test"},
      {"http://ann:p%40ss:x@H.Test:8080/a@b?c=d", "http://ann@H.Test:8080/a@b?c=d", "ann",
       "p%40ss:x", "ann@h.test:8080"},
      {"https://a:b@c@h.test", "https://a@h.test", "a", "b@c", "a@h.test"},
      {"https://a:@h.test/", "https://a@h.test/", "a", "", "a@h.test"},
      {"https://ann@h.test#f", "https://ann@h.test#f", "ann", std::nullopt, "ann@h.test"},
      {"https://h.test/a:b@c", "https://h.test/a:b@c", "", std::nullopt, ""},
      {"not a link", "not a link", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const LinkWithoutPassword split = split_link_password(c.link);
    EXPECT_EQ(split.link, c.without);
    EXPECT_EQ(split.user, c.user);
    EXPECT_EQ(split.password, c.password);
    EXPECT_EQ(link_password_owner(c.link), c.owner);
    EXPECT_EQ(link_password_owner(split.link), c.owner);
    if (c.password) {
      EXPECT_EQ(with_link_password(split.link, *c.password), c.link);
    }
  }
  EXPECT_EQ(with_link_password("https://a:b@h.test/", "c"), "https://a:b@h.test/");
  EXPECT_EQ(with_link_password("https://h.test/", "c"), "https://h.test/");
}

constexpr std::size_t file_size = 200'000;
constexpr std::string_view basic_ann = "Basic YW5uOnMzY3JldA==";  // ann:s3cret
// The password as user-info; the server's own query names its login too, in another form.
constexpr std::string_view in_user_info = ":s3cret@";

class LinkPasswordTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override { start_with_http_engine(); }

  // The loopback file behind a Basic login, as typed with `user_info` and "@" in the link.
  std::string link_with(std::string_view user_info) const {
    const std::string plain = server.url(fmt::format("/file?size={}&auth=ann:s3cret", file_size));
    return fmt::format("http://{}@{}", user_info, plain.substr(std::string_view("http://").size()));
  }

  // Probes `link` and adds its file while no download may start.
  std::expected<DownloadInfo, CommandError> add_paused(const std::string& link) {
    ManagerParts::settings(*manager).lock()->max_concurrent = 0;
    auto probe = probe_url(*manager, link, std::nullopt);
    EXPECT_TRUE(probe.has_value()) << probe.error();
    DownloadRequest request;
    request.probe_id = probe.value_or(ProbeResult{}).probe_id;
    request.option_id = "file";
    return add_from_probe(manager, request);
  }

  void start_downloads() {
    ManagerParts::settings(*manager).lock()->max_concurrent = 3;
    pump_queue(manager);
  }

  std::optional<Credential> kept(std::uint64_t id) const {
    return read_credential(*secret_store, link_password_key(manager->store_id(), id));
  }

  // What a password of `user`'s link to the loopback server is bound to.
  std::string owner(std::string_view user) const {
    return fmt::format("{}@127.0.0.1:{}", user, server.port());
  }

  // Every stored row, as the database holds it.
  std::string stored_rows() const {
    std::string rows;
    auto store = ManagerParts::store(*manager).lock();
    for (const auto& row : (*store)->load_download_rows())
      rows += row.info_json + row.job_json;
    return rows;
  }
};

TEST_F(LinkPasswordTest, ThePasswordWaitsInTheSecretStoreAndOnlyTheServerSeesIt) {
  auto probe = probe_url(*manager, link_with("ann:s3cret"), std::nullopt);
  ASSERT_TRUE(probe.has_value()) << probe.error();
  EXPECT_EQ(probe->url, link_with("ann"));
  EXPECT_THAT(probe->file->fetch_url, Not(HasSubstr(in_user_info)));

  auto added = add_paused(link_with("ann:s3cret"));
  ASSERT_TRUE(added.has_value()) << added.error().message;
  EXPECT_EQ(added->url, link_with("ann"));
  EXPECT_THAT(kept(added->id), Optional(Credential{owner("ann"), "s3cret"}));
  EXPECT_THAT(stored_rows(), Not(HasSubstr(in_user_info)));

  start_downloads();
  ASSERT_TRUE(wait_state(added->id, DownloadState::done))
      << manager->get_download_info(added->id)->error.value_or("");
  std::ifstream file(*manager->get_download_info(added->id)->file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), test::file_body(0, file_size));
  for (const auto& sent : server.requests())
    EXPECT_THAT(sent.header("Authorization"), Optional(std::string(basic_ann))) << sent.target;
  EXPECT_THAT(stored_rows(), Not(HasSubstr(in_user_info)));
  EXPECT_THAT(std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(added->id).job)
                  .engine.url.text(),
              Not(HasSubstr(in_user_info)));
  // A finished download needs it no more.
  EXPECT_EQ(kept(added->id), std::nullopt);
}

TEST_F(LinkPasswordTest, ADownloadWhosePasswordIsGoneIsRefusedLikeAnyOtherUntilALogin) {
  auto added = add_paused(link_with("ann:s3cret"));
  ASSERT_TRUE(added.has_value()) << added.error().message;
  delete_credential(*secret_store, link_password_key(manager->store_id(), added->id));
  start_downloads();
  ASSERT_TRUE(wait_state(added->id, DownloadState::error));
  EXPECT_EQ(manager->get_download_info(added->id)->error, "The server answered 401 Unauthorized.");

  ASSERT_TRUE(save_site_login(*manager, "127.0.0.1", "ann", "s3cret", false));
  resume_job(manager, added->id);
  EXPECT_TRUE(wait_state(added->id, DownloadState::done))
      << manager->get_download_info(added->id)->error.value_or("");
}

TEST_F(LinkPasswordTest, AStoreThatRefusesThePasswordRefusesTheAdd) {
  secret_store->refuse_writes(true);
  auto added = add_paused(link_with("ann:s3cret"));
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().message, "Couldn't save the password in the system keyring.");
  EXPECT_TRUE(manager->collect_downloads().empty());
  EXPECT_THAT(stored_rows(), Not(HasSubstr(in_user_info)));
}

TEST_F(LinkPasswordTest, ThePasswordGoesWithTheDownloadAndALinkRefreshReplacesIt) {
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 3; ++i) {
    auto added = add_paused(link_with("ann:s3cret"));
    ASSERT_TRUE(added.has_value()) << added.error().message;
    // Each is a download of its own, not a duplicate of the first.
    ManagerParts::downloads(*manager).lock()->at(added->id).info.label =
        "copy " + std::to_string(i);
    ids.push_back(added->id);
  }

  cancel_job(manager, ids[0]);
  // The second download has made its part file, as a run does.
  const Job job = [&] {
    auto downloads = ManagerParts::downloads(*manager).lock();
    std::get<FileJob>(downloads->at(ids[1]).job).engine.owns_part_file = true;
    return downloads->at(ids[1]).job;
  }();
  const fs::path part = std::get<FileJob>(job).engine.part_path;
  std::ofstream(part) << "x";
  clean_up_after_remove(manager, ids[1], job);
  ASSERT_TRUE(manager->wait_for_tasks(10s));
  EXPECT_EQ(kept(ids[0]), std::nullopt);
  EXPECT_EQ(kept(ids[1]), std::nullopt);
  EXPECT_FALSE(fs::exists(part));

  pause_job(*manager, ids[2]);
  auto refreshed = refresh_job_url(manager, ids[2], " " + link_with("bob:n3w") + " ", {});
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message;
  EXPECT_EQ(refreshed->url, link_with("bob"));
  EXPECT_THAT(kept(ids[2]), Optional(Credential{owner("bob"), "n3w"}));
  pause_job(*manager, ids[2]);
  ASSERT_TRUE(refresh_job_url(manager, ids[2], link_with("bob"), {}).has_value());
  EXPECT_EQ(kept(ids[2]), std::nullopt);
  EXPECT_THAT(stored_rows(), Not(HasSubstr(":n3w@")));
}

TEST_F(LinkPasswordTest, ARowWrittenWithThePasswordLosesItAtTheNextStart) {
  const std::string link = link_with("ann:s3cret");
  const std::string shown = link_with("ann");
  DownloadInfo info = make_info(7, DownloadState::paused);
  info.url = link;
  Job job = make_file_job(folder / "Downloads", "file");
  std::get<FileJob>(job).engine.url = link;
  DownloadInfo media_info = make_info(8, DownloadState::paused);
  media_info.url = link;
  MediaJob media_job;
  media_job.url = link;
  manager->save_download(7, info, job, 7);
  manager->save_download(8, media_info, media_job, 8);

  TearDown();
  start_manager(base_setup());
  EXPECT_EQ(manager->get_download_info(7)->url, shown);
  EXPECT_EQ(manager->get_download_info(8)->url, shown);
  EXPECT_EQ(std::get<FileJob>(ManagerParts::downloads(*manager).lock()->at(7).job).engine.url,
            shown);
  EXPECT_EQ(std::get<MediaJob>(ManagerParts::downloads(*manager).lock()->at(8).job).url, shown);
  EXPECT_THAT(kept(7), Optional(Credential{owner("ann"), "s3cret"}));
  EXPECT_EQ(kept(8), std::nullopt);
  EXPECT_THAT(stored_rows(), Not(HasSubstr(in_user_info)));
}

TEST_F(LinkPasswordTest, AStaleSecretOfAnotherStoresDownloadWithTheSameIdIsNeverSent) {
  constexpr std::string_view victim_secret = "Basic dmljdGltOlNFQ1JFVA==";  // victim:SECRET
  constexpr std::string_view bob_secret = "Basic Ym9iOlNFQ1JFVA==";         // bob:SECRET
  // One profile leaves an unfinished download whose link held a password.
  auto victims = add_paused(fmt::format("http://victim:SECRET@127.0.0.1:{}/file?size={}&auth={}",
                                        server.port(), file_size, "victim:SECRET"));
  ASSERT_TRUE(victims.has_value()) << victims.error().message;
  const std::string first_store = manager->store_id();
  TearDown();

  // A fresh profile on the same keyring: its first download has the same id, a user of its
  // own and another host.
  test::TempFolder other;
  ManagerSetup setup = base_setup();
  setup.store = std::move(Store::open(other.path()).value());
  setup.default_folder = other.path();
  setup.http_engine = std::make_shared<SegmentedHttpEngine>(test::quick_timings());
  start_manager(std::move(setup));
  ASSERT_TRUE(manager->wait_for_tasks(10s));
  EXPECT_NE(manager->store_id(), first_store);
  server.reset();
  auto bobs =
      add_paused(fmt::format("http://bob@127.0.0.2:{}/file?size={}", server.port(), file_size));
  ASSERT_TRUE(bobs.has_value()) << bobs.error().message;
  EXPECT_EQ(bobs->id, victims->id);
  start_downloads();
  ASSERT_TRUE(wait_state(bobs->id, DownloadState::done))
      << manager->get_download_info(bobs->id)->error.value_or("");
  ASSERT_FALSE(server.requests().empty());
  for (const auto& sent : server.requests()) {
    EXPECT_EQ(sent.host, "127.0.0.2");
    const std::string authorization = sent.header("Authorization").value_or("");
    EXPECT_NE(authorization, bob_secret);
    EXPECT_NE(authorization, victim_secret);
  }
  TearDown();

  // The first profile's own download still gets its password.
  server.reset();
  start_with_http_engine();
  start_downloads();
  ASSERT_TRUE(wait_state(victims->id, DownloadState::done))
      << manager->get_download_info(victims->id)->error.value_or("");
  for (const auto& sent : server.requests())
    EXPECT_THAT(sent.header("Authorization"), Optional(std::string(victim_secret))) << sent.target;
}

TEST_F(LinkPasswordTest, AtStartThisStoresSecretsOfDownloadsItNoLongerHasGo) {
  auto lost = add_paused(link_with("ann:s3cret"));
  ASSERT_TRUE(lost.has_value()) << lost.error().message;
  ManagerParts::downloads(*manager).lock()->at(lost->id).info.label = "lost";
  auto kept_one = add_paused(link_with("ann:s3cret"));
  ASSERT_TRUE(kept_one.has_value()) << kept_one.error().message;
  const std::string store = manager->store_id();
  const std::string another_store =
      "download:0123456789abcdef0123456789abcdef:" + std::to_string(lost->id);
  const std::string older_form = "download:" + std::to_string(lost->id);
  ASSERT_TRUE(write_credential(*secret_store, another_store, owner("ann"), "s3cret"));
  ASSERT_TRUE(write_credential(*secret_store, older_form, "ann", "s3cret"));
  (*ManagerParts::store(*manager).lock())->delete_download(lost->id);
  TearDown();

  start_with_http_engine();
  ASSERT_TRUE(manager->wait_for_tasks(10s));
  EXPECT_EQ(kept(lost->id), std::nullopt);
  EXPECT_THAT(kept(kept_one->id), Optional(Credential{owner("ann"), "s3cret"}));
  EXPECT_TRUE(read_credential(*secret_store, another_store).has_value());
  EXPECT_EQ(read_credential(*secret_store, older_form), std::nullopt);
}

TEST_F(LinkPasswordTest, ALinksOwnLoginBeatsASavedSiteLogin) {
  ASSERT_TRUE(save_site_login(*manager, "127.0.0.1", "saved", "other", true));
  auto added = add_paused(link_with("ann:s3cret"));
  ASSERT_TRUE(added.has_value()) << added.error().message;
  start_downloads();
  ASSERT_TRUE(wait_state(added->id, DownloadState::done))
      << manager->get_download_info(added->id)->error.value_or("");
  ASSERT_FALSE(server.requests().empty());
  for (const auto& sent : server.requests())
    EXPECT_THAT(sent.header("Authorization"), Optional(std::string(basic_ann))) << sent.target;
}

}  // namespace
}  // namespace velmora
