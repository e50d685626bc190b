// UTF-8 validation and lossy decoding, Unicode white space, character counting, lower-casing,
// ASCII case helpers and UTF-16 conversion. Ill-formed UTF-8 is always read the same way: each
// maximal subpart of an ill-formed sequence counts as one character and decodes to one U+FFFD.
// Every function is pure and may be called from any thread without synchronization.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::unicode {

// Length in bytes of the longest prefix of `bytes` that is well-formed UTF-8 (no overlong forms,
// no surrogates, nothing above U+10FFFF). A sequence cut off at the end is not part of the prefix.
std::size_t utf8_valid_up_to(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// `bytes` with each maximal subpart of an ill-formed sequence replaced by one U+FFFD; a plain copy
// when `bytes` is already valid.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of `code_point`; a surrogate or a value above U+10FFFF appends U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// Trimming and splitting at White_Space characters, which may be several bytes long in UTF-8.
// Bytes that are not well-formed UTF-8 are never white space.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);
// The pieces between runs of white space; never an empty piece.
std::vector<std::string_view> split_white_space(std::string_view text);

// Number of characters: scalar values, plus one per maximal subpart of an ill-formed sequence.
std::size_t count_chars(std::string_view utf8);
// The longest prefix holding at most `max_chars` characters (counted as by count_chars); never
// ends inside a character.
std::string_view cut_chars(std::string_view utf8, std::size_t max_chars);

// Full Unicode lower-casing with the root locale (U+0130 becomes "i" plus U+0307; a final sigma
// becomes U+03C2). Ill-formed input is decoded lossily first.
std::string to_lower(std::string_view utf8);

// ASCII-only case handling: bytes outside A-Z / a-z are left alone.
char ascii_lower(char c);
char ascii_upper(char c);
std::string ascii_lowercase(std::string_view text);
std::string ascii_uppercase(std::string_view text);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);
bool starts_with_ignore_ascii_case(std::string_view text, std::string_view prefix);
bool ends_with_ignore_ascii_case(std::string_view text, std::string_view suffix);

// UTF-16 conversion. Reading UTF-16, an unpaired surrogate becomes U+FFFD, and so does a trailing
// odd byte of the little-endian byte form. Writing UTF-16, ill-formed UTF-8 is decoded lossily.
std::string utf16le_to_utf8(std::string_view bytes);
std::string utf8_to_utf16le(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);
std::u16string utf8_to_utf16(std::string_view utf8);

}  // namespace velmora::unicode
