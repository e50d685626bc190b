/*
 * Checks how the system's name and kernel release are joined into one line, with fixed facts in
 * place of the real system's.
 */
#include "system/version_text.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

class FixedSource final : public OsVersionSource {
 public:
  explicit FixedSource(OsVersionFacts facts) : facts_(std::move(facts)) {}
  OsVersionFacts read() const override { return facts_; }

 private:
  OsVersionFacts facts_;
};

TEST(VersionText, JoinsNameAndKernelWithSingleBlanks) {
  struct Case {
    OsVersionFacts facts;
    const char* text;
  };
  // Blanks are tidied after joining: the newline behind "6.8.0-31-generic" becomes one blank
  // before the bracket, while those at the outer ends go.
  const Case cases[] = {
      {{"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64"},
       "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64)"},
      {{"  Ubuntu   24.04 LTS \t", " 6.8.0-31-generic\n"},
       "Ubuntu 24.04 LTS (kernel 6.8.0-31-generic )"},
      {{"Linux", ""}, "Linux (kernel )"},
      {{"", ""}, "(kernel )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe_windows_version(FixedSource(c.facts)), c.text);
  }
}

}  // namespace
}  // namespace velmora
