#include "diagnostics/crash_record.h"

#include <gtest/gtest.h>

#include "diagnostics/crash_recorder.h"
#include "test_support.h"

namespace velmora {
namespace {

TEST(CrashRecord, WritesCompactJsonAndReadsItBack) {
  const Crash crash{1714555800123, "1.1.1",
                    "panic in thread 'main': \"quoted\" \\ path\n\n/bin/velmora(+0x1c)[0x55]"};
  const std::string text = write_crash_json(crash);
  EXPECT_EQ(text,
            R"({"at":1714555800123,"version":"1.1.1","error":"panic in thread 'main': \"quoted\" )"
            R"(\\ path\n\n/bin/velmora(+0x1c)[0x55]"})");
  EXPECT_EQ(read_crash_json(text), crash);
}

TEST(CrashRecord, ReadsAnyOrderWithExtraKeysAndRefusesTheRest) {
  const auto extra = read_crash_json(
      R"( {"error":"e","note":{"x":[1]},"note":2,"version":"1.1.0","at":18446744073709551615} )");
  ASSERT_TRUE(extra.has_value()) << extra.error().text();
  EXPECT_EQ(*extra, (Crash{18446744073709551615u, "1.1.0", "e"}));

  const std::string_view refused[] = {
      "",
      "{}",
      "[]",
      "null",
      R"({"at":1,"version":"1.1.1"})",
      R"({"at":-1,"version":"1.1.1","error":"e"})",
      R"({"at":1.0,"version":"1.1.1","error":"e"})",
      R"({"at":1.5,"version":"1.1.1","error":"e"})",
      R"({"at":"1","version":"1.1.1","error":"e"})",
      R"({"at":1,"version":111,"error":"e"})",
      R"({"at":1,"version":"1.1.1","error":null})",
      R"({"at":1,"at":2,"version":"1.1.1","error":"e"})",
      R"({"at":1,"version":"1.1.1","error":"e"} x)",
      R"({"at":1,"version":"1.1.1","error":"e"}{})",
  };
  for (std::string_view text : refused) {
    EXPECT_FALSE(read_crash_json(text).has_value()) << text;
  }
}

TEST(CrashRecord, RecorderReadsAndDeletesTheFile) {
  test::TempFolder folder;
  ManualClock clock(1000);
  ProgramLog log(clock);
  CrashRecorder recorder(log, clock);

  // Without a data folder there is nothing to read or delete.
  EXPECT_EQ(recorder.read(), std::nullopt);
  recorder.remove();

  log.set_folder(folder.path());
  EXPECT_EQ(recorder.read(), std::nullopt);
  for (const std::string& unreadable :
       {std::string(), std::string(R"({"at":1,"version":"1.1.1"})")}) {
    test::write_file(folder / crash_file_name, unreadable);
    EXPECT_EQ(recorder.read(), std::nullopt) << unreadable;
  }

  test::write_file(folder / crash_file_name, R"({"at":7,"version":"1.1.1","error":"e"})");
  EXPECT_EQ(recorder.read(), (Crash{7, "1.1.1", "e"}));
  recorder.remove();
  EXPECT_EQ(recorder.read(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(folder / crash_file_name));
  recorder.remove();
}

}  // namespace
}  // namespace velmora
