/*
 * Pins the JSON form of a report and the rules for the values that go into it. One sample report
 * is written, compared byte for byte and read back; variants of its text then show what the reader
 * accepts and which fault it names. The remaining tests call the helpers for kind, user texts and
 * language directly.
 */
#include "diagnostics/report.h"

#include <gtest/gtest.h>

#include "core/json/parser.h"

namespace velmora {
namespace {

Report sample() {
  return Report{"0123456789abcdef0123456789abcdef",
                "1.1.1",
                "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)",
                "crash",
                "It \"stopped\"",
                "me@example.com",
                "Velmora 1.1.1 crashed at 2024-05-01T09:30:00Z\npanic",
                "line\n",
                "en"};
}

TEST(Report, WrittenCompactInKeyOrderAndReadBack) {
  const std::string text = write_report(sample());
  // The raw strings need the j delimiter because the system name puts a bracket right before a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(text, R"j({"machine":"0123456789abcdef0123456789abcdef","appVersion":"1.1.1",)j"
                  R"j("os":"Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)","kind":"crash",)j"
                  R"j("message":"It \"stopped\"","email":"me@example.com",)j"
                  R"j("error":"Velmora 1.1.1 crashed at 2024-05-01T09:30:00Z\npanic",)j"
                  R"j("log":"line\n","lang":"en"})j");
  Report read_back;
  ASSERT_TRUE(read(*json::parse(text), read_back).has_value());
  EXPECT_EQ(read_back, sample());
}

TEST(Report, ErrorIsWrittenOnlyWhenThereIsOne) {
  Report problem = sample();
  problem.kind = "problem";
  problem.error.reset();
  const std::string text = write_report(problem);
  EXPECT_EQ(text.find("\"error\""), std::string::npos) << text;
  // The email is followed directly by the log, so a missing error leaves out its key instead of
  // writing null.
  EXPECT_NE(text.find(R"("email":"me@example.com","log":"line\n")"), std::string::npos) << text;
  Report read_back;
  ASSERT_TRUE(read(*json::parse(text), read_back).has_value());
  EXPECT_EQ(read_back, problem);
}

TEST(Report, ReaderWantsEveryStringButErrorAndSkipsOthers) {
  const std::string full = write_report(sample());
  // Dropping the first character removes the opening brace, which lets the unknown key go in
  // front; its nested value has to be skipped as a whole.
  const std::string with_extra = R"({"extra":[1,{}],)" + full.substr(1);
  Report out;
  EXPECT_TRUE(read(*json::parse(with_extra), out).has_value());

  struct Case {
    std::string text;
    std::string fault;
  };
  // Missing fields are named in key order, so an object with just a machine lacks `appVersion`
  // first. A wrong type is reported ahead of missing fields: {"machine":1} lacks the others too.
  const Case cases[] = {
      {R"({"machine":"m"})", "missing field `appVersion`"},
      {"{" + full.substr(full.find("\"appVersion\"")), "missing field `machine`"},
      {R"({"machine":1})", "invalid type: integer `1`, expected a string"},
      {R"({"machine":null})", "invalid type: null, expected a string"},
      {"[]", "invalid type: sequence, expected struct Report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto status = read(*json::parse(c.text), out);
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, c.fault);
  }
}

TEST(Report, KindIsCrashOnlyWhenAskedForExactly) {
  EXPECT_EQ(report_kind("crash"), "crash");
  for (std::string_view other : {"problem", "Crash", " crash", ""})
    EXPECT_EQ(report_kind(other), "problem") << other;
}

TEST(Report, UserTextsAreTrimmedThenCutByCharacters) {
  // Trimming has to come first: the 2,500 letters are cut to 2,000, which leaves 1990 "a" and 10
  // "b". Cutting first would spend three places on the leading blanks and keep 7 "b".
  const std::string long_message = " \u3000\t" + std::string(1990, 'a') + std::string(510, 'b');
  EXPECT_EQ(report_text(long_message, report_message_max_chars),
            std::string(1990, 'a') + std::string(10, 'b'));
  // Two-byte characters count once each.
  std::string email;
  for (int i = 0; i < 300; ++i)
    email += "é";
  EXPECT_EQ(report_text(email + " \n", report_email_max_chars),
            email.substr(0, 2 * report_email_max_chars));
  EXPECT_EQ(report_text("  short  ", report_email_max_chars), "short");
}

TEST(Report, LanguageFromTheSettingElseTheDesktop) {
  struct Case {
    const char* setting;
    const char* desktop;
    const char* lang;
  };
  // A setting of exactly "ar" or "en" wins. Anything else, "AR" included, falls back to the
  // desktop language, where "ar" is kept and other values become "en".
  const Case cases[] = {
      {"ar", "de", "ar"}, {"en", "ar", "en"},     {"system", "ar", "ar"},
      {"fr", "ar", "ar"}, {"system", "de", "en"}, {"AR", "", "en"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + "/" + c.desktop);
    EXPECT_EQ(report_language(c.setting, c.desktop), c.lang);
  }
}

}  // namespace
}  // namespace velmora
