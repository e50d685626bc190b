/*
 * Converts and inspects text one character at a time. decode_one is the shared step: validation,
 * counting, cutting, trimming, splitting and the way to UTF-16 all advance by the length it
 * returns, so they agree on where a character ends, in ill-formed input too. append_utf8 and
 * append_utf16 are the writing side and replace what is not a scalar value themselves, so their
 * callers pass code points on unchecked. ICU is used just for lower-casing text that is not pure
 * ASCII.
 */
#include "core/unicode.h"

#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace velmora::unicode {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

// One step of decoding. For an ill-formed sequence, `length` is its maximal subpart (at least 1)
// and `code_point` is U+FFFD.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Decodes the sequence at the front of `bytes`, which must not be empty. The accepted ranges of
// the second byte narrow per lead byte to rule out overlong forms, surrogates and values above
// U+10FFFF; every later byte is 80..BF.
Decoded decode_one(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t trailing = 0;
  char32_t code_point = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, 80..BF are continuation bytes and F5..FF would lead
  // above U+10FFFF, so these match no branch and are refused as single bytes.
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    code_point = lead & 0x0F;
    // E0 A0 80 is U+0800, the first value that needs three bytes, and ED 9F BF is U+D7FF, the last
    // before the surrogates.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    code_point = lead & 0x07;
    // F0 90 80 80 is U+10000 and F4 8F BF BF is U+10FFFF, the two ends of the four-byte range.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {replacement, 1, false};
  }

  for (std::size_t i = 1; i <= trailing; ++i) {
    // Here `i` equals the number of bytes accepted so far, so the byte that broke the sequence is
    // not consumed: E2 82 41 gives length 2, and the 41 is then decoded afresh as "A".
    if (i >= bytes.size()) return {replacement, i, false};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < low || byte > high) return {replacement, i, false};
    code_point = (code_point << 6) | (byte & 0x3F);
    // The narrowed range holds for the second byte alone; later bytes go back to the full
    // continuation range.
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, trailing + 1, true};
}

// Calls `emit(code_point)` for each character of `utf8`, U+FFFD for each maximal subpart.
template <typename Emit>
void for_each_char_lossy(std::string_view utf8, Emit emit) {
  // The loop ends because decode_one reports a length of at least 1, even for ill-formed bytes.
  while (!utf8.empty()) {
    const Decoded decoded = decode_one(utf8);
    emit(decoded.code_point);
    utf8.remove_prefix(decoded.length);
  }
}

bool is_scalar_value(char32_t c) {
  return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Length of the white space character at the front of `text`, or 0 when there is none there.
std::size_t white_space_length(std::string_view text) {
  // `text` must not be empty, since decode_one reads its first byte unconditionally; the callers
  // check this before they call.
  const Decoded decoded = decode_one(text);
  return decoded.valid && is_white_space(decoded.code_point) ? decoded.length : 0;
}

// Writes to anything with a push_back for UTF-16 units, so one encoder serves both std::u16string
// and Utf16LeBytes. Above U+FFFF it writes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
// upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
template <typename String>
void append_utf16(String& out, char32_t code_point) {
  if (!is_scalar_value(code_point)) code_point = replacement;
  if (code_point < 0x10000) {
    out.push_back(static_cast<char16_t>(code_point));
  } else {
    code_point -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code_point >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code_point & 0x3FF)));
  }
}

// Decodes `count` UTF-16 units read through `unit_at(index)`.
template <typename UnitAt>
std::string utf16_units_to_utf8(std::size_t count, UnitAt unit_at) {
  std::string out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char16_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
      const char16_t next = unit_at(i + 1);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // The reverse of append_utf16: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        // The extra step of `i` passes over the low half; when `next` is no low surrogate it is
        // left for the next round, so a valid character after a lone high surrogate survives.
        append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{next} - 0xDC00));
        ++i;
        continue;
      }
    }
    // A lone surrogate falls through here and append_utf8 writes U+FFFD for it.
    append_utf8(out, unit);
  }
  return out;
}

// Collects little-endian UTF-16 bytes through the same push_back interface as std::u16string.
struct Utf16LeBytes {
  std::string bytes;
  void push_back(char16_t unit) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
};

}  // namespace

std::size_t utf8_valid_up_to(std::string_view bytes) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  constexpr std::uint64_t high_bits = 0x8080808080808080;
  std::size_t i = 0;
  while (i < size) {
    // ASCII eight bytes at a time; on a miss, skip straight to the first non-ASCII byte.
    while (size - i >= 8) {
      std::uint64_t word;
      // memcpy reads the word at any alignment; a cast pointer would need an aligned address.
      std::memcpy(&word, data + i, sizeof word);
      const std::uint64_t high = word & high_bits;
      if (high != 0) {
        // On a little-endian machine the lowest set bit belongs to the earliest non-ASCII byte: if
        // that is the third byte, bit 23 is set first and 23 / 8 skips two bytes. On other
        // machines `i` stays put and the single-byte step below walks up to it.
        if constexpr (std::endian::native == std::endian::little) {
          i += static_cast<std::size_t>(std::countr_zero(high)) / 8;
        }
        break;
      }
      i += 8;
    }
    if (i >= size) break;
    // Reached with fewer than eight bytes left, or for ASCII bytes ahead of the miss that the word
    // loop did not skip.
    if (static_cast<unsigned char>(data[i]) < 0x80) {
      ++i;
      continue;
    }
    const Decoded decoded = decode_one(bytes.substr(i));
    if (!decoded.valid) return i;
    i += decoded.length;
  }
  return size;
}

bool is_valid_utf8(std::string_view bytes) {
  return utf8_valid_up_to(bytes) == bytes.size();
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::size_t valid = utf8_valid_up_to(bytes);
  if (valid == bytes.size()) return std::string(bytes);

  std::string out;
  out.reserve(bytes.size() + replacement_utf8.size());
  // At the top of each round `valid` is the length of the well-formed prefix of what remains. If
  // anything is left after that prefix, it starts with an ill-formed sequence, which is replaced
  // and dropped before measuring again. For "a", FF, "b" the rounds append "a" and U+FFFD, then
  // "b".
  for (;;) {
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    out.append(replacement_utf8);
    bytes.remove_prefix(decode_one(bytes).length);
    valid = utf8_valid_up_to(bytes);
  }
  return out;
}

// The lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
// Surrogates are replaced before the ranges are tested, as they would otherwise be written as
// three bytes that decode_one refuses.
void append_utf8(std::string& out, char32_t code_point) {
  if (!is_scalar_value(code_point)) code_point = replacement;
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

bool is_white_space(char32_t c) {
  // The ASCII part is space and 09..0D, that is tab, line feed, vertical tab, form feed and
  // carriage return.
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  return trim_white_space_end(trim_white_space_start(text));
}

std::string_view trim_white_space_start(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = white_space_length(text);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  return text;
}

std::string_view trim_white_space_end(std::string_view text) {
  // A white space character is at most three bytes long. Walking back over continuation bytes to
  // the last lead byte finds where forward decoding starts its last step, because a lead byte can
  // never be taken in as part of an earlier sequence.
  for (;;) {
    std::size_t length = 0;
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
      const auto byte = static_cast<unsigned char>(text[text.size() - back]);
      if ((byte & 0xC0) == 0x80) continue;
      // The character must reach exactly to the end of the text. For a space followed by a stray
      // 80, the walk stops at the space with `back` 2, but its length is 1, so nothing is trimmed
      // and the stray byte stays.
      if (white_space_length(text.substr(text.size() - back)) == back) length = back;
      break;
    }
    if (length == 0) return text;
    text.remove_suffix(length);
  }
}

// The pieces are views into `text`, so they are valid only as long as its storage.
std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t space = white_space_length(text.substr(i));
    if (space == 0) {
      i += decode_one(text.substr(i)).length;
      continue;
    }
    // Leading white space and neighbouring white space characters leave `i` equal to piece_start,
    // which is how empty pieces are kept out.
    if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
    i += space;
    piece_start = i;
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::size_t count_chars(std::string_view utf8) {
  std::size_t count = 0;
  while (!utf8.empty()) {
    utf8.remove_prefix(decode_one(utf8).length);
    ++count;
  }
  return count;
}

std::string_view cut_chars(std::string_view utf8, std::size_t max_chars) {
  std::size_t end = 0;
  // Advances by the same steps as count_chars, so the cut falls between characters: at most one
  // character of "éa" gives the two bytes of "é".
  for (std::size_t count = 0; count < max_chars && end < utf8.size(); ++count) {
    end += decode_one(utf8.substr(end)).length;
  }
  return utf8.substr(0, end);
}

std::string to_lower(std::string_view utf8) {
  // For pure ASCII the root locale's lower-casing is the same as the ASCII mapping, so the round
  // trip through ICU is saved.
  if (is_ascii(utf8)) return ascii_lowercase(utf8);
  const std::string valid = decode_utf8_lossy(utf8);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(valid));
  // The root locale keeps the result independent of the user's settings; under Turkish rules "I"
  // would become a dotless i.
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_upper);
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  // Given both end iterators, std::equal also compares the lengths, so a mere prefix does not
  // count as equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equals_ignore_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix) {
  // The size test must come first: with a longer suffix the subtraction below would wrap around
  // and substr would throw.
  return text.size() >= suffix.size() &&
         equals_ignore_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string utf16le_to_utf8(std::string_view bytes) {
  std::string out = utf16_units_to_utf8(bytes.size() / 2, [bytes](std::size_t i) {
    // The casts to unsigned char stop a signed char from extending its sign into the other byte.
    // The low byte comes first, so 3D D8 reads as D83D.
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  });
  // The halved count leaves an odd last byte unread, so it is accounted for here.
  if (bytes.size() % 2 != 0) out.append(replacement_utf8);
  return out;
}

std::string utf8_to_utf16le(std::string_view utf8) {
  Utf16LeBytes out;
  // No UTF-8 byte yields more than one UTF-16 unit (four bytes give two units, an ill-formed byte
  // gives one), so two bytes for each input byte are enough.
  out.bytes.reserve(utf8.size() * 2);
  for_each_char_lossy(utf8, [&out](char32_t c) { append_utf16(out, c); });
  // A member of a local object is not moved implicitly on return; without std::move the bytes
  // would be copied.
  return std::move(out.bytes);
}

std::string utf16_to_utf8(std::u16string_view utf16) {
  return utf16_units_to_utf8(utf16.size(), [utf16](std::size_t i) { return utf16[i]; });
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for_each_char_lossy(utf8, [&out](char32_t c) { append_utf16(out, c); });
  return out;
}

}  // namespace velmora::unicode
