#pragma once
// Reads the host of an address the way browsers do, so that the program and the page agree on
// which machine a link names: "[...]" is an IPv6 address; a special scheme's host is
// percent-decoded, mapped through IDNA (UTS #46, nontransitional, hyphens and DNS lengths not
// checked) and, when its last label is a number, read as an IPv4 address in any of the forms
// the system's resolver accepts ("0xc0.0250.01", "3232235521", a trailing dot); another
// scheme's host is kept as written with controls and bytes outside ASCII percent-encoded.
// Pure functions; safe from any thread.

#include <expected>
#include <string>
#include <string_view>

namespace velmora {

// The host written out in its normal form: dotted IPv4, "[compressed IPv6]", or the name in
// lower-case ASCII. `special` is true for http, https, ws, wss, ftp and file.
std::expected<std::string, std::string> parse_url_host(std::string_view input, bool special);

}  // namespace velmora
