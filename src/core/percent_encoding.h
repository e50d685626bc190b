#pragma once
// Percent escapes of addresses: writing bytes as "%XX" and reading them back. Below the
// address parsers (url_record, url_host) and Url, which all use them. Pure functions; any thread.

#include <string>
#include <string_view>

namespace velmora {

// "%" and two hexadecimal digits become that byte; any other "%" stays; the bytes are then
// read as UTF-8, each ill-formed sequence becoming U+FFFD.
std::string percent_decode_utf8(std::string_view text);

// `text` with each control byte, each byte outside ASCII and each byte in `also` written as
// "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text, std::string_view also);

}  // namespace velmora
