/*
 * Turns bytes into percent escapes and back; the two are not exact inverses, since encoding leaves
 * '%' as it is unless `also` holds it.
 */
#include "core/percent_encoding.h"

#include "core/ascii.h"
#include "core/unicode.h"

namespace velmora {

std::string percent_encode(std::string_view text, std::string_view also) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E || also.find(static_cast<char>(c)) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string percent_decode_utf8(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow: in "%41" i + 2 is 2 and the size 3, giving 4 * 16 + 1 = 65,
    // 'A'; a trailing "%4" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_digit_value(text[i + 1]);
      int low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  return unicode::decode_utf8_lossy(bytes);
}

}  // namespace velmora
