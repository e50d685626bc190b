/*
 * Checks how a locale name is cut down to a language code and which environment variable supplies
 * that name. The second test keeps adding stronger variables to one environment, so the order of
 * its steps matters.
 */
#include "platform/system_language.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace velmora {
namespace {

TEST(SystemLanguage, LanguagePartOfALocaleName) {
  struct Case {
    const char* locale;
    const char* language;
  };
  // The language ends at "_", ".", "@" or "-" and comes out in lower case; C and POSIX name no
  // language and give empty text.
  const Case cases[] = {
      {"ar_EG.UTF-8", "ar"}, {"ar", "ar"}, {"AR_SA", "ar"}, {"ar@latin", "ar"}, {"en-GB", "en"},
      {"de_DE.UTF-8", "de"}, {"C", ""},    {"C.UTF-8", ""}, {"POSIX", ""},      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(locale_language(c.locale), c.language);
  }
}

TEST(SystemLanguage, MessagesLocaleFollowsPosixPrecedence) {
  test::ScopedEnv env;
  env.set("LC_ALL", std::nullopt).set("LC_MESSAGES", std::nullopt).set("LANG", std::nullopt);
  EXPECT_EQ(system_ui_language(), "");
  env.set("LANG", "de_DE.UTF-8");
  EXPECT_EQ(system_ui_language(), "de");
  env.set("LC_MESSAGES", "ar_EG.UTF-8");
  EXPECT_EQ(system_ui_language(), "ar");
  env.set("LC_ALL", "");  // set but empty: skipped
  EXPECT_EQ(system_ui_language(), "ar");
  env.set("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(system_ui_language(), "en");
}

}  // namespace
}  // namespace velmora
