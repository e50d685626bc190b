/*
 * Pins that the source tries its files in order, passes over missing and blank ones, and returns
 * the first id without its newline, or nothing when no file holds one.
 */
#include "platform/machine_id_source.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.h"

namespace velmora {
namespace {

TEST(MachineIdSource, FirstFileHoldingAnIdWinsTrimmed) {
  test::TempFolder folder;
  std::ofstream(folder / "blank") << " \n";
  std::ofstream(folder / "machine-id") << "4c4c4544004e3510804bb2c04f563532\n";
  // A different id, so reading past the first match would show.
  std::ofstream(folder / "later") << "ffffffffffffffffffffffffffffffff\n";

  FileMachineIdSource source(
      {folder / "missing", folder / "blank", folder / "machine-id", folder / "later"});
  EXPECT_EQ(source.read(), "4c4c4544004e3510804bb2c04f563532");
  EXPECT_EQ(FileMachineIdSource({folder / "missing", folder / "blank"}).read(), std::nullopt);
}

}  // namespace
}  // namespace velmora
