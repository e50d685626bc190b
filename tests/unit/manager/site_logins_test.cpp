#include "manager/site_logins.h"

#include <gtest/gtest.h>

#include "manager/manager_parts.h"
#include "manager/request_headers.h"
#include "manager_fixture.h"
#include "system/credentials.h"

namespace velmora {
namespace {

// "me:pw" in Base64.
const Header me_pw{"Authorization", "Basic bWU6cHc="};

class SiteLoginsTest : public test::ManagerFixture {
 protected:
  std::shared_ptr<Manager> manager = make_manager();
};

TEST_F(SiteLoginsTest, ALoginIsKeptForTheTrimmedLowerCaseHostAndSentOnlyThere) {
  ASSERT_TRUE(save_site_login(*manager, "  Files.Example.COM \t", "me", "pw", false));
  EXPECT_EQ(ManagerParts::site_logins(*manager).lock()->count("files.example.com"), 1u);
  EXPECT_EQ(build_site_auth_header(*manager, "https://FILES.example.com:8443/a?b"), me_pw);
  EXPECT_EQ(build_site_auth_header(*manager, "http://files.example.com/"), me_pw);
  EXPECT_EQ(build_site_auth_header(*manager, "https://cdn.files.example.com/a"), std::nullopt);
  EXPECT_EQ(build_site_auth_header(*manager, "https://example.com/a"), std::nullopt);
  EXPECT_EQ(build_site_auth_header(*manager, "not a link"), std::nullopt);
  // Not remembered: nothing reached the secret store.
  EXPECT_EQ(secret_store->size(), 0u);
}

TEST_F(SiteLoginsTest, ALaterLoginOfTheHostReplacesTheFirst) {
  ASSERT_TRUE(save_site_login(*manager, "files.example.com", "old", "x", false));
  ASSERT_TRUE(save_site_login(*manager, "FILES.example.com", "me", "pw", false));
  EXPECT_EQ(build_site_auth_header(*manager, "https://files.example.com/"), me_pw);
}

TEST_F(SiteLoginsTest, ABlankHostOrAnEmptyUserIsRefused) {
  const CommandError refused{CommandErrorCode::error, "Enter a username."};
  EXPECT_EQ(save_site_login(*manager, " \t", "me", "pw", true), std::unexpected(refused));
  EXPECT_EQ(save_site_login(*manager, "files.example.com", "", "pw", true),
            std::unexpected(refused));
  EXPECT_TRUE(ManagerParts::site_logins(*manager).lock()->empty());
  EXPECT_EQ(secret_store->size(), 0u);
}

TEST_F(SiteLoginsTest, ARememberedLoginOutlivesTheRunAndIsReadEachTime) {
  ASSERT_TRUE(save_site_login(*manager, "Files.example.com", "me", "pw", true));
  EXPECT_EQ(read_credential(*secret_store, "login:files.example.com"), (Credential{"me", "pw"}));

  // The next run knows no login of its own; the saved one is read per request.
  manager.reset();
  manager = make_manager();
  EXPECT_EQ(build_site_auth_header(*manager, "https://files.example.com/a"), me_pw);
  EXPECT_TRUE(ManagerParts::site_logins(*manager).lock()->empty());
  delete_credential(*secret_store, "login:files.example.com");
  EXPECT_EQ(build_site_auth_header(*manager, "https://files.example.com/a"), std::nullopt);
}

TEST_F(SiteLoginsTest, AStoreThatRefusesTheWriteStillKeepsTheLoginForThisRun) {
  secret_store->refuse_writes(true);
  EXPECT_TRUE(save_site_login(*manager, "files.example.com", "me", "pw", true));
  EXPECT_EQ(build_site_auth_header(*manager, "https://files.example.com/"), me_pw);
  EXPECT_EQ(secret_store->size(), 0u);
}

TEST_F(SiteLoginsTest, ADownloadsRequestsCarryItsCookiesThenTheSiteLogin) {
  ASSERT_TRUE(save_site_login(*manager, "files.example.com", "me", "pw", false));
  ManagerParts::download_cookies(*manager).lock()->emplace(
      7, std::vector<Cookie>{{"sid", "42", ".example.com", "/", false, std::nullopt}});
  EXPECT_EQ(download_extra_headers(*manager, 7, "https://files.example.com/a.zip"),
            (HeaderList{{"Cookie", "sid=42"}, me_pw}));
  EXPECT_EQ(download_extra_headers(*manager, 8, "https://files.example.com/a.zip"),
            (HeaderList{me_pw}));
  EXPECT_EQ(download_extra_headers(*manager, 7, "https://other.org/a.zip"), HeaderList{});
}

}  // namespace
}  // namespace velmora
