/*
 * Feeds update manifests as JSON text to the reader and checks the fields it returns or the exact
 * message it fails with. Faults in the document as a whole fail the read, while faults in one
 * system's package show up only when package_for asks for it.
 */
#include "app/update_manifest.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The version loses its surrounding spaces and unknown fields are ignored. The Windows entry has a
// number as its url, yet the Linux package can still be read.
TEST(UpdateManifestTest, ReadsTheVersionNotesAndThisSystemsPackage) {
  auto manifest = read_update_manifest(R"({"version": " 1.2.0 ", "notes": "Faster.",
      "pub_date": "2025-06-01T12:00:00Z", "extra": [1],
      "platforms": {"windows-x86_64": {"url": 7},
                    "linux-x86_64": {"url": "https://u/p.tar.gz", "signature": "sig", "size": 1}}})");
  ASSERT_TRUE(manifest) << manifest.error();
  EXPECT_EQ(manifest->version, "1.2.0");
  EXPECT_EQ(manifest->notes, "Faster.");
  auto entry = manifest->package_for("linux-x86_64");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->url, "https://u/p.tar.gz");
  EXPECT_EQ(entry->signature, "sig");

  auto without_notes = read_update_manifest(R"({"version":"2","notes":null,"platforms":{}})");
  ASSERT_TRUE(without_notes);
  EXPECT_EQ(without_notes->notes, std::nullopt);
}

TEST(UpdateManifestTest, FaultsSayWhatIsWrong) {
  struct Case {
    std::string_view body, error;
  };
  // Column 30 in the duplicate case is the closing quote of the second "version" key, so the
  // repeat is caught before its value is read.
  const Case cases[] = {
      {"<html>", "The update feed's answer can't be read: expected value at line 1 column 1"},
      {R"({"platforms": {}})", "The update feed's answer can't be read: missing field `version`"},
      {R"({"version": "1.2.0", "version": "9.0", "platforms": {}})",
       "The update feed's answer can't be read: duplicate field `version` at line 1 column 30"},
      {R"({"version": "1.2.0", "platforms": []})",
       "The update feed's answer can't be read: invalid type: sequence, expected a map"},
  };
  for (const Case& c : cases) {
    auto manifest = read_update_manifest(c.body);
    ASSERT_FALSE(manifest) << c.body;
    EXPECT_EQ(manifest.error(), c.error);
  }

  // The empty darwin entry and the Linux entry without a signature don't stop the manifest from
  // being read. A system that isn't listed and an entry that can't be read get different messages.
  auto manifest = read_update_manifest(
      R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://u"},"darwin":{}}})");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->package_for("linux-aarch64").error(),
            "The update offers no package for this system (linux-aarch64).");
  EXPECT_EQ(manifest->package_for("linux-x86_64").error(),
            "The update's entry for linux-x86_64 can't be read: missing field `signature`");
}

}  // namespace
}  // namespace velmora
