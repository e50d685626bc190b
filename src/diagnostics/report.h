#pragma once
// The problem report: what a user sends the maker from the window, after a crash or on their
// own. One compact JSON object of strings, keys in this order: "machine" (the salted machine
// id, machine_id.h), "appVersion", "os", "kind" ("crash" or "problem"), "message", "email",
// "error" (the crash text of a crash report; the key is left out when there is none), "log"
// (the program log's tail) and "lang" ("ar" or "en"). The helpers here fix how the user's texts and
// the language are chosen. Plain data and pure functions; safe from any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/error.h"
#include "core/json/value.h"

namespace velmora {

inline constexpr std::size_t report_message_max_chars = 2000;
inline constexpr std::size_t report_email_max_chars = 254;
inline constexpr std::size_t report_error_max_chars = 8000;

struct Report {
  std::string machine;
  std::string app_version;
  std::string os;
  std::string kind;
  std::string message;
  std::string email;
  std::optional<std::string> error;
  std::string log;
  std::string lang;

  bool operator==(const Report&) const = default;
};

std::string write_report(const Report& report);
// Every key but "error" is required; each is a string; other keys are skipped.
json::Status read(const json::Value& value, Report& out);

// "crash" when `requested` is exactly "crash", else "problem".
std::string_view report_kind(std::string_view requested);

// A user's text as a report carries it: White_Space trimmed at both ends, then cut to its first
// `max_chars` characters.
std::string report_text(std::string_view text, std::size_t max_chars);

// The `language` setting when it is "ar" or "en"; otherwise "ar" when the desktop's language
// (system_language.h) is Arabic, else "en".
std::string_view report_language(std::string_view language_setting,
                                 std::string_view system_language);
// The same with the desktop's language of this session.
std::string_view report_language(std::string_view language_setting);

}  // namespace velmora
