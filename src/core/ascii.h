#pragma once
// Character classes of ASCII texts read by the parsers (JSON, addresses): locale-free, unlike
// <cctype>. Pure; any thread.

namespace velmora {

inline bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit, or -1 for any other character.
inline int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace velmora
