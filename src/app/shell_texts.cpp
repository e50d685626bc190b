/*
 * Looks a text up by key in one fixed table and returns its English or Arabic form. The overload
 * that takes AppStates settles the language first, from the registered Manager's settings and the
 * desktop, and then uses the plain lookup. The views returned point at string literals, so they
 * stay valid for the whole run.
 */
#include "app/shell_texts.h"

#include <array>

#include "commands/manager_state.h"
#include "platform/system_language.h"

namespace velmora {
namespace {

// A row that leaves out its last string still compiles and gives an empty Arabic text.
struct ShellText {
  std::string_view key;
  std::string_view english;
  std::string_view arabic;
};

// The lookup stops at the first matching row, so a repeated key would hide the later one.
constexpr auto texts = std::to_array<ShellText>({
    {"open", "Open Velmora", "فتح Velmora"},
    {"pause_all", "Pause all", "إيقاف الكل مؤقتًا"},
    {"resume_all", "Resume all", "استئناف الكل"},
    {"quit", "Quit Velmora", "إنهاء Velmora"},
    {"downloading", "downloading", "جارٍ التنزيل"},
    {"done", "Downloaded", "اكتمل التنزيل"},
    {"failed", "Download failed", "فشل التنزيل"},
    {"updating", "Updating Velmora", "جارٍ تحديث Velmora"},
    {"tray_title", "Velmora is still running", "Velmora ما زال يعمل"},
    {"tray_body", "Downloads carry on in the tray. Right-click the tray icon to quit.",
     "تستمر التنزيلات في علبة النظام. انقر بزر الماوس الأيمن على الأيقونة للخروج."},
    {"blocked_title", "The system blocked part of Velmora", "حظر النظام جزءًا من Velmora"},
    {"blocked_body",
     "The system blocked a tool Velmora needs for video downloads. Reinstall Velmora from its "
     "website or use Report a problem.",
     "حظر النظام أداة يحتاجها Velmora لتنزيل الفيديو. أعد تثبيت Velmora من موقعه أو أبلغ عن "
     "مشكلة."},
});

}  // namespace

// The setting is compared exactly: "ar" on an English desktop gives Arabic, while "AR" or an empty
// setting falls through to the desktop's language.
ShellLanguage choose_shell_language(std::string_view setting, std::string_view system_language) {
  if (setting == "ar") return ShellLanguage::arabic;
  if (setting == "en") return ShellLanguage::english;
  return system_language == "ar" ? ShellLanguage::arabic : ShellLanguage::english;
}

std::string_view localize_text(ShellLanguage language, std::string_view key) {
  for (const ShellText& text : texts) {
    if (text.key == key) return language == ShellLanguage::arabic ? text.arabic : text.english;
  }
  return {};
}

std::string_view localize_text(const AppStates& states, std::string_view key) {
  auto manager = states.find<Manager>();
  if (!manager) return localize_text(ShellLanguage::english, key);
  return localize_text(
      choose_shell_language(manager->snapshot_settings().language, system_ui_language()), key);
}

}  // namespace velmora
