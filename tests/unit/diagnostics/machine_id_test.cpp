#include "diagnostics/machine_id.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

constexpr std::string_view raw = "4c4c4544004e3510804bb2c04f563532";

class FixedSource final : public MachineIdSource {
 public:
  explicit FixedSource(std::optional<std::string> id) : id_(std::move(id)) {}
  std::optional<std::string> read() const override { return id_; }

 private:
  std::optional<std::string> id_;
};

TEST(MachineId, SaltedHashOfTheRawIdNeverTheIdItself) {
  const std::string id = machine_id(FixedSource(std::string(raw)), "velmora-test");
  // The first half of SHA-256 of "12:velmora-test" followed by the raw id.
  EXPECT_EQ(id, "4469a4ded1bd6acefae7d519e1a4efef");
  EXPECT_EQ(id.size(), machine_id_length);
  EXPECT_EQ(machine_id(FixedSource(std::string(raw)), "velmora-test"), id);
  EXPECT_NE(machine_id(FixedSource(std::string(raw)), "another salt"), id);
  EXPECT_EQ(id.find(raw.substr(0, 8)), std::string::npos);
}

TEST(MachineId, UnreadableIdStillGivesAStableIdentifier) {
  EXPECT_EQ(machine_id(FixedSource(std::nullopt), "velmora-test"),
            "a589428786d1e37b04272f27a127608d");
}

}  // namespace
}  // namespace velmora
