#include "platform/item_revealer.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/scoped_env.h"

namespace velmora {
namespace {

class FolderOpener : public LinkOpener {
 public:
  std::expected<void, std::string> open_address(std::string_view) override { return {}; }
  std::expected<void, std::string> open_path(const std::filesystem::path& path) override {
    opened.push_back(path);
    if (refuse) {
      return std::unexpected("Couldn't open " + path.string() + ": no program opens folders");
    }
    return {};
  }
  std::vector<std::filesystem::path> opened;
  bool refuse = false;
};

// With no file manager on the bus (here: no bus at all), the file's folder opens instead.
TEST(ItemRevealerTest, WithoutAFileManagerTheFoldersOpens) {
  test::ScopedEnv env;
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus");
  FolderOpener opener;
  FileManagerRevealer revealer(opener);
  EXPECT_TRUE(revealer.show_item("/home/ann/Downloads/a.zip"));
  EXPECT_EQ(opener.opened, std::vector<std::filesystem::path>{"/home/ann/Downloads"});

  // When the folder doesn't open either, the user hears why, never the bus's words.
  opener.refuse = true;
  const auto shown = revealer.show_item("/home/ann/Downloads/a.zip");
  ASSERT_FALSE(shown);
  EXPECT_EQ(shown.error(), "Couldn't open /home/ann/Downloads: no program opens folders");
}

}  // namespace
}  // namespace velmora
