/*
 * Orders version names by turning each into a list of numbers, and tests whether a name fits a
 * folder. Sorting and comparing share that one conversion.
 */
#include "ytdlp/ytdlp_versions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace velmora {
namespace {

// from_chars accepts no plus sign, so one is removed first: "+5" gives 5, but "++5" gives 0. A
// digit run past 64 bits, such as "18446744073709551616", makes from_chars report an error and
// also gives 0.
std::uint64_t piece_number(std::string_view piece) {
  if (piece.starts_with('+')) piece.remove_prefix(1);
  if (piece.empty() || !std::ranges::all_of(piece, [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
  return error == std::errc() && end == piece.data() + piece.size() ? value : 0;
}

// "v2025..3" becomes {2025, 0, 3}. The list always has at least one number, even for empty text.
std::vector<std::uint64_t> version_numbers(std::string_view text) {
  while (text.starts_with('v'))
    text.remove_prefix(1);
  std::vector<std::uint64_t> numbers;
  while (true) {
    const std::size_t dot = text.find('.');
    numbers.push_back(piece_number(text.substr(0, dot)));
    if (dot == std::string_view::npos) return numbers;
    text.remove_prefix(dot + 1);
  }
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

bool compare_versions(std::string_view a, std::string_view b) {
  // Lexicographic order of the number lists is exactly the rule: a longer list whose
  // beginning equals the shorter one is greater.
  return version_numbers(a) > version_numbers(b);
}

void sort_newest_first(std::vector<std::string>& names) {
  // The comparison is strict, as sorting requires: "2025.9.30" and "2025.09.30" are each not newer
  // than the other, so they tie.
  std::ranges::stable_sort(
      names, [](const std::string& x, const std::string& y) { return compare_versions(x, y); });
}

bool is_valid_version_name(std::string_view name) {
  // all_of is true for an empty name, so any_of is what refuses it.
  return std::ranges::all_of(name, [](char c) { return c == '.' || is_ascii_alnum(c); }) &&
         std::ranges::any_of(name, is_ascii_alnum);
}

}  // namespace velmora
