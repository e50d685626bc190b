/*
 * Pins that a data folder has one holder at a time. take() leaves the folder private and fails
 * with held_elsewhere while the first lock lives; destroying that lock frees the folder.
 */
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(InstanceLock, OneHolderPerDataFolderUntilItGoes) {
  test::TempFolder temp;
  const std::filesystem::path data = temp / "data" / "com.orbelin.velmora";
  std::optional<InstanceLock> first;
  {
    auto taken = InstanceLock::take(data);
    ASSERT_TRUE(taken.has_value()) << taken.error().reason;
    // The moved-from lock dies at the end of this block and must not release what first now holds.
    first = std::move(*taken);
  }
  struct stat info {};
  ASSERT_EQ(::stat(data.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  auto second = InstanceLock::take(data);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().held_elsewhere) << second.error().reason;
  // Another profile's folder is another instance.
  EXPECT_TRUE(InstanceLock::take(temp / "other").has_value());

  first.reset();
  EXPECT_TRUE(InstanceLock::take(data).has_value());
}

}  // namespace
}  // namespace velmora
