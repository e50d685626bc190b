/*
 * Pins where the local socket and its lock live, which folders may hold them, and that one
 * listener at a time owns them. The tests follow the order of use: work out the paths, prepare the
 * folder, open a listener, connect a client and check its uid. The folder test has to run as root,
 * because it gives a folder to another user.
 */
#include "platform/local_endpoint.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/scoped_env.h"
#include "support/temp_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// lstat() reports on a link itself, not on its target. If it fails, the expectation is recorded
// and the zeroed struct gives mode 0.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(LocalEndpoint, LivesInTheRuntimeFolderElseInAFolderOfOurOwnUnderTmp) {
  // /tmp is shared, so the uid in the name keeps the users' folders apart.
  const std::string fallback = fmt::format("/tmp/velmora-{}", ::geteuid());
  struct Case {
    std::optional<std::string> runtime_dir;
    std::string folder;
  };
  // Only an absolute XDG_RUNTIME_DIR is used; relative, empty and unset all lead to the fallback.
  const Case cases[] = {{"/run/user/1000", "/run/user/1000"},
                        {"relative/dir", fallback},
                        {"", fallback},
                        {std::nullopt, fallback}};
  for (const Case& c : cases) {
    test::ScopedEnv env;
    env.set("XDG_RUNTIME_DIR", c.runtime_dir);
    const LocalEndpoint endpoint = default_local_endpoint();
    EXPECT_EQ(endpoint.socket, fs::path(c.folder) / "velmora.sock");
    EXPECT_EQ(endpoint.lock, fs::path(c.folder) / "velmora.lock");
  }
}

TEST(LocalEndpoint, TheFolderIsMadePrivateAndMustBeARealFolderOfOurs) {
  test::TempFolder temp;
  const fs::path made = temp / "a" / "run";
  ASSERT_TRUE(prepare_endpoint_folder(made).has_value());
  EXPECT_EQ(mode_of(made), 0700u);
  EXPECT_TRUE(prepare_endpoint_folder(made).has_value());

  // The link leads to a folder just accepted, so the refusal can only come from the link itself.
  fs::create_directory_symlink(made, temp / "link");
  EXPECT_THAT(prepare_endpoint_folder(temp / "link").error(), HasSubstr("is not a real folder"));
  std::ofstream(temp / "file") << "x";
  EXPECT_THAT(prepare_endpoint_folder(temp / "file").error(), HasSubstr("is not a real folder"));

  // A failed ASSERT ends the test here, so the ownership and mode checks below run only as root.
  ASSERT_EQ(::geteuid(), 0u) << "only root can give a folder away, as the test command runs";
  const fs::path foreign = temp / "foreign";
  fs::create_directory(foreign);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_EQ(prepare_endpoint_folder(foreign).error(),
            foreign.string() + " belongs to another user (uid 65534)");

  // A folder of our own that others may write to is refused like a foreign one.
  for (mode_t open_mode : {0770, 0703, 01777}) {
    // 0770 lets the group write and 0703 lets others write; 01777 shows that the sticky bit
    // doesn't make up for write access.
    ASSERT_EQ(::chmod(made.c_str(), open_mode), 0);
    EXPECT_EQ(prepare_endpoint_folder(made).error(),
              made.string() + " can be changed by other users");
  }
  // Others may read and enter the folder; only write access is refused.
  ASSERT_EQ(::chmod(made.c_str(), 0755), 0);
  EXPECT_TRUE(prepare_endpoint_folder(made).has_value());
}

TEST(LocalEndpoint, OneListenerAtATimeOwnsTheSocketFileAndRemovesItWhenItGoes) {
  test::TempFolder temp;
  const LocalEndpoint endpoint = local_endpoint_in(temp / "run");
  {
    // first lives until the end of this block, and the checks after it rely on its destructor
    // having run.
    auto first = LocalListener::open(endpoint);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(fs::status(endpoint.socket).type(), fs::file_type::socket);
    EXPECT_EQ(mode_of(endpoint.socket), 0600u);
    auto second = LocalListener::open(endpoint);
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error(), "Another instance holds " + endpoint.lock.string() +
                                  ": Resource temporarily unavailable (os error 11)");

    // Connecting after the failed second open shows that the attempt left the first listener's
    // socket in place. Both ends are in this process, so the peer's uid is our own.
    auto client = connect_local_endpoint(endpoint.socket);
    ASSERT_TRUE(client.has_value()) << client.error();
    EXPECT_EQ(peer_uid(client->get()), ::geteuid());
  }
  EXPECT_FALSE(fs::exists(endpoint.socket));
  EXPECT_THAT(connect_local_endpoint(endpoint.socket).error(),
              HasSubstr("No such file or directory (os error 2)"));
  EXPECT_TRUE(LocalListener::open(endpoint).has_value());
}

TEST(LocalEndpoint, RootAndOurOwnUidAreTrusted) {
  EXPECT_TRUE(is_trusted_uid(::geteuid()));
  EXPECT_TRUE(is_trusted_uid(0));
  // When the tests run as uid 65534 it is our own uid and therefore trusted, so the check would
  // not hold.
  if (::geteuid() != 65534) {
    EXPECT_FALSE(is_trusted_uid(65534));
  }
}

}  // namespace
}  // namespace velmora
