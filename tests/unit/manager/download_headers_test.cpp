// A download added from a probe carries its page, cookies and site login
// through the real HTTP engine to the server, and keeps the cookies and the
// login with their own host when a redirect leaves it.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loopback_manager_fixture.h"
#include "manager/add_download.h"
#include "manager/link_refresh.h"
#include "manager/manager_parts.h"
#include "manager/probe_url.h"
#include "manager/site_logins.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::Optional;

constexpr std::size_t file_size = 200'000;
constexpr std::string_view page = "https://pages.example.org/downloads";
// The Authorization value expected once save_site_login has stored the user me with the password
// pw.
constexpr std::string_view basic_me_pw = "Basic bWU6cHc=";

class DownloadHeadersTest : public test::LoopbackManagerFixture {
 protected:
  void SetUp() override { start_with_http_engine(); }

  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  // The browser's cookies: one for the loopback host, one for a site elsewhere.
  const std::vector<Cookie> cookies = {
      {"sid", "42", "127.0.0.1", "/", false, std::nullopt},
      {"elsewhere", "1", ".example.org", "/", false, std::nullopt}};
};

TEST_F(DownloadHeadersTest, ADownloadAfterALoginCarriesPageCookiesAndLoginOnEveryRequest) {
  const std::string link = server.url(fmt::format("/file?size={}&auth=me:pw", file_size));
  // probe_url gets only the link, so the page and the cookies have to be stored under that same
  // link first.
  manager->remember_link_context(link, LinkContext{std::string(page), cookies});

  // No login is stored yet, so the probe fails, and the error names the host that the login is
  // then saved for.
  EXPECT_EQ(probe_url(*manager, link, std::nullopt),
            std::unexpected(std::string("login_required:127.0.0.1")));
  ASSERT_TRUE(save_site_login(*manager, "127.0.0.1", "me", "pw", false));
  // The probe above went out without a login. If its request were still in the record, the
  // Authorization check in the loop below would fail.
  server.reset();
  auto added = add_file_of(link);
  ASSERT_TRUE(added.has_value()) << added.error();
  ASSERT_TRUE(wait_state(added->id, DownloadState::done))
      << manager->get_download_info(added->id)->error.value_or("");

  const DownloadInfo info = *manager->get_download_info(added->id);
  EXPECT_EQ(info.page_url, page);
  EXPECT_EQ(read_file(*info.file), test::file_body(0, file_size));
  const auto requests = server.requests();
  ASSERT_GE(requests.size(), 2u);  // the probe, then the download's own
  for (const auto& sent : requests) {
    EXPECT_THAT(sent.header("Referer"), Optional(std::string(page))) << sent.target;
    EXPECT_THAT(sent.header("Cookie"), Optional(std::string("sid=42"))) << sent.target;
    EXPECT_THAT(sent.header("Authorization"), Optional(std::string(basic_me_pw))) << sent.target;
  }
}

TEST_F(DownloadHeadersTest, CookiesAndTheLoginStayWithTheirHostWhenARedirectLeavesIt) {
  const std::string target = fmt::format("/file?size={}", file_size);
  ASSERT_TRUE(save_site_login(*manager, "127.0.0.1", "me", "pw", false));
  // With a limit of 0 the added download can't start, which leaves time to pause it before it
  // sends anything to the old link.
  ManagerParts::settings(*manager).lock()->max_concurrent = 0;
  auto probe = probe_link(*manager, "p-moved", server.url(target),
                          LinkContext{std::string(page), cookies}, std::nullopt);
  ASSERT_TRUE(probe.has_value()) << probe.error();
  DownloadRequest request;
  request.probe_id = "p-moved";
  request.option_id = "file";
  auto added = add_from_probe(manager, request);
  ASSERT_TRUE(added.has_value()) << added.error().message;
  // Once paused, it also stays put when the limit goes back to 3; a queued one could start with
  // the old link.
  pause_job(*manager, added->id);
  ManagerParts::settings(*manager).lock()->max_concurrent = 3;

  // The link now sends the download to the other loopback address.
  server.reset();
  const std::string moved = server.url("/redirect?to=" + server.url(target, "127.0.0.2"));
  // No resume follows, so the refresh itself has to set the paused download going again with the
  // new link.
  ASSERT_TRUE(refresh_job_url(manager, added->id, moved, cookies).has_value());
  ASSERT_TRUE(wait_state(added->id, DownloadState::done))
      << manager->get_download_info(added->id)->error.value_or("");

  int first_host = 0, second_host = 0;
  for (const auto& sent : server.requests()) {
    EXPECT_THAT(sent.header("Referer"), Optional(std::string(page))) << sent.target;
    if (sent.host == "127.0.0.1") {
      ++first_host;
      EXPECT_THAT(sent.header("Cookie"), Optional(std::string("sid=42")));
      EXPECT_THAT(sent.header("Authorization"), Optional(std::string(basic_me_pw)));
    } else {
      ++second_host;
      EXPECT_EQ(sent.header("Cookie"), std::nullopt) << sent.target;
      EXPECT_EQ(sent.header("Authorization"), std::nullopt) << sent.target;
    }
  }
  // Without these counts the loop would pass even if the redirect were never followed and no
  // request reached the second host.
  EXPECT_GT(first_host, 0);
  EXPECT_GT(second_host, 0);
}

}  // namespace
}  // namespace velmora
