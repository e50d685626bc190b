/*
 * Turns Unix milliseconds into the fixed-width time stamp of a log line and blanks out characters
 * that would break a line apart. Both `format_log_time` forms share one path: clamp to a range
 * that fits the layout, split into days and seconds of the day, then write each number at its
 * fixed offset. The two flatten functions stand apart from this and change their text in place or
 * replace it.
 */
#include "diagnostics/log_format.h"

#include <algorithm>

namespace velmora {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
CivilDate civil_from_days(std::int64_t days) noexcept {
  // Counts from 0000-03-01 instead, so the leap day falls at the end of a year. `days` must not be
  // negative after this shift, since the division below truncates toward zero. Day 19844 becomes
  // 739312: era 5, day 8827 of it, year 24, day 61, shifted month 2, hence 2024-05-01.
  days += 719468;
  const std::int64_t era = days / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  const unsigned day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const unsigned month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2);
  return {year, month, day};
}

// Fills from the right, padding with zeros and dropping digits beyond `width`: 7 in two places
// gives "07". A negative value would yield characters that are not digits.
void put_digits(char* out, std::int64_t value, int width) noexcept {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

void format_log_time(std::int64_t unix_ms, std::span<char, log_time_size> out) noexcept {
  // 253402300799 is 9999-12-31T23:59:59Z, the last second with a four-digit year.
  constexpr std::int64_t last_second = 253402300799;
  const std::int64_t seconds = std::clamp<std::int64_t>(unix_ms / 1000, 0, last_second);
  const std::int64_t days = seconds / 86400;
  const std::int64_t second_of_day = seconds % 86400;
  const CivilDate date = civil_from_days(days);

  char* p = out.data();
  put_digits(p, date.year, 4);
  p[4] = '-';
  put_digits(p + 5, date.month, 2);
  p[7] = '-';
  put_digits(p + 8, date.day, 2);
  p[10] = 'T';
  put_digits(p + 11, second_of_day / 3600, 2);
  p[13] = ':';
  put_digits(p + 14, second_of_day / 60 % 60, 2);
  p[16] = ':';
  put_digits(p + 17, second_of_day % 60, 2);
  p[19] = 'Z';
}

std::string format_log_time(std::int64_t unix_ms) {
  std::string out(log_time_size, '\0');
  format_log_time(unix_ms, std::span<char, log_time_size>(out.data(), log_time_size));
  return out;
}

void flatten_line_breaks(std::span<char> text) noexcept {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

void flatten_control_characters(std::string& text) {
  std::string flat;
  flat.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // C1 controls take two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F. The second byte is skipped
    // so that the pair yields one blank; 0xC2 0xA9 is no control and stays whole.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) ++i;
    flat.push_back(c < 0x20 || c == 0x7F || c1 ? ' ' : text[i]);
  }
  text = std::move(flat);
}

}  // namespace velmora
