/*
 * Checks how the shell picks Arabic or English and how a text is looked up by its key.
 */
#include "app/shell_texts.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Settings match by exact case: "AR" isn't recognised, so the desktop's language decides, giving
// English with "en" and Arabic with "ar". A desktop language such as "fr" falls back to English.
TEST(ShellTextsTest, LanguageFollowsTheSettingElseTheDesktop) {
  struct Case {
    std::string_view setting, system;
    ShellLanguage expected;
  } cases[] = {
      {"ar", "en", ShellLanguage::arabic},     {"en", "ar", ShellLanguage::english},
      {"system", "ar", ShellLanguage::arabic}, {"system", "fr", ShellLanguage::english},
      {"AR", "en", ShellLanguage::english},    {"AR", "ar", ShellLanguage::arabic},
      {"", "", ShellLanguage::english},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_shell_language(c.setting, c.system), c.expected)
        << c.setting << "/" << c.system;
  }
}

TEST(ShellTextsTest, KeysAreExact) {
  EXPECT_EQ(localize_text(ShellLanguage::arabic, "quit"), "إنهاء Velmora");
  EXPECT_EQ(localize_text(ShellLanguage::english, "downloading"), "downloading");
  EXPECT_EQ(localize_text(ShellLanguage::english, "tray_body"),
            "Downloads carry on in the tray. Right-click the tray icon to quit.");
  // An unknown key gives an empty text, not the key; "Open" differs from the known "open" only in
  // case.
  EXPECT_EQ(localize_text(ShellLanguage::english, "Open"), "");
  EXPECT_EQ(localize_text(ShellLanguage::english, ""), "");
}

TEST(ShellTextsTest, EnglishWhileNoManagerIsRegistered) {
  AppStates states;
  EXPECT_EQ(localize_text(states, "open"), "Open Velmora");
}

}  // namespace
}  // namespace velmora
