/*
 * Turns the raw text of a URL's host into its normal form, or into one fixed error sentence.
 * parse_url_host picks the way: bracketed text goes through parse_ipv6_pieces and serialise_ipv6,
 * the host of a scheme that isn't special through parse_opaque_host, and the rest is
 * percent-decoded, mapped by domain_to_ascii and checked for forbidden bytes before ends_in_number
 * decides whether parse_ipv4 reads it. That order matters, as an escape or a full-width digit can
 * hide a slash or a number until it is decoded and mapped.
 */
#include "core/url_host.h"

#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ascii.h"
#include "core/percent_encoding.h"
#include "core/unicode.h"

namespace velmora {
namespace {

constexpr std::string_view invalid_host = "The address's host isn't valid.";

// Mostly bytes that would end or split the host once it is written back into a URL. '%' is not
// among them, so an opaque host may keep its escapes.
bool is_forbidden_host_char(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' ||
         c == ':' || c == '<' || c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' ||
         c == ']' || c == '^' || c == '|';
}

// Applied to the decoded name, where a '%' is a literal character, as from "%25", and no longer
// starts an escape.
bool is_forbidden_domain_char(unsigned char c) {
  return is_forbidden_host_char(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// Keeps empty parts, so the result has at least one element and callers may use back() unchecked:
// "" gives one empty part, "1.2." gives "1", "2" and "".
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

// One part of an IPv4 address: decimal, octal after a leading "0", hexadecimal after "0x".
// Values beyond 2^32 are held at 2^32 + 1: too large either way.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
  // Makes "1..2" fail. "0x" alone passes this test and reads as 0.
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // A lone "0" stays decimal through the size test; "010" is 8, and "08" fails as 8 is no octal
    // digit.
    radix = 8;
    part.remove_prefix(1);
  }
  constexpr std::uint64_t too_large = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = hex_digit_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    // Capping at each digit keeps the product far below 64 bits however long the part is.
    value = std::min(value * radix + static_cast<unsigned>(digit), too_large);
  }
  return value;
}

// Whether the resolver would read the name as an IPv4 address: its last label (a trailing
// dot aside) is decimal digits or a hexadecimal number.
bool ends_in_number(std::string_view name) {
  auto parts = split_dots(name);
  if (parts.back().empty()) {
    // An empty name splits into a single empty part; popping it would leave nothing for back().
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // Digits count even when they form no valid number: "1.09" is true here, and parse_ipv4 then
  // refuses it instead of letting it pass as a name.
  if (!last.empty() && std::ranges::all_of(last, is_ascii_digit)) return true;
  return last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
         parse_ipv4_number(last).has_value();
}

std::expected<std::string, std::string> parse_ipv4(std::string_view name) {
  auto parts = split_dots(name);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(std::string(invalid_host));
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(std::string(invalid_host));
    numbers.push_back(*number);
  }
  // Every number but the last is one byte; the last fills the bytes that remain.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(std::string(invalid_host));
  }
  // One number leaves 32 bits for the last, four leave 8. The limit is computed in 64 bits because
  // 2^32 must fit; a number capped by parse_ipv4_number fails against it.
  const std::size_t rest_bits = 8 * (5 - numbers.size());
  if (numbers.back() >= (std::uint64_t{1} << rest_bits)) {
    return std::unexpected(std::string(invalid_host));
  }
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    // The first number lands in bits 24 to 31, the next in 16 to 23. The ranges checked above keep
    // these clear of the last number's bits, so the sum can't carry.
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// Reads a dotted IPv4 address at the end of an IPv6 address into two pieces.
bool read_embedded_ipv4(std::string_view text, std::array<std::uint16_t, 8>& pieces,
                        std::size_t& index) {
  // Four bytes need two free pieces, so 6 is the last index they can start at.
  if (index > 6) return false;
  std::size_t numbers_seen = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    if (numbers_seen > 0) {
      // Refuses a fifth number or text after the fourth, which also keeps index inside the array.
      if (text[p] != '.' || numbers_seen >= 4) return false;
      ++p;
    }
    if (p >= text.size() || !is_ascii_digit(text[p])) return false;
    // -1 means no digit read yet, so that a value of 0 can be told apart and "01" refused.
    int value = -1;
    while (p < text.size() && is_ascii_digit(text[p])) {
      int digit = text[p] - '0';
      if (value == 0) return false;  // no leading zeros
      value = value < 0 ? digit : value * 10 + digit;
      if (value > 255) return false;
      ++p;
    }
    // Two bytes share a piece, high byte first: "1.2" makes it 1, then 1 * 256 + 2 = 0x0102. The
    // piece must be zero beforehand.
    pieces[index] = static_cast<std::uint16_t>(pieces[index] * 0x100 + value);
    ++numbers_seen;
    if (numbers_seen == 2 || numbers_seen == 4) ++index;
  }
  return numbers_seen == 4;
}

// Fills the pieces from the left and notes in `compress` the index just after a "::"; what follows
// it is moved to the right end once the whole text is read. Null for malformed text.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6_pieces(std::string_view text) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  if (p < text.size() && text[p] == ':') {
    if (text.size() < 2 || text[1] != ':') return std::nullopt;
    p = 2;
    compress = ++index;
  }
  while (p < text.size()) {
    if (index == 8) return std::nullopt;
    if (text[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      // The "::" takes up one zero piece at once, so it can't stand for none. A second one is
      // refused above, as the zeros could then be shared out in several ways.
      compress = ++index;
      continue;
    }
    std::uint16_t value = 0;
    std::size_t length = 0;
    while (length < 4 && p < text.size() && hex_digit_value(text[p]) >= 0) {
      value = static_cast<std::uint16_t>(value * 0x10 + hex_digit_value(text[p]));
      ++p;
      ++length;
    }
    if (p < text.size() && text[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hexadecimal were the first decimal number, so reading starts again
      // at its first digit.
      if (!read_embedded_ipv4(text.substr(p - length), pieces, index)) return std::nullopt;
      p = text.size();
      break;
    }
    if (p < text.size() && text[p] == ':') {
      ++p;
      // Refuses a single colon at the end, as in "1:2:"; in "1::" another colon is left for the
      // next round.
      if (p >= text.size()) return std::nullopt;
    } else if (p < text.size()) {
      return std::nullopt;
    }
    pieces[index++] = value;
  }
  if (compress) {
    // For "1::2" index is 3 and compress 2, so one swap moves piece 2 to piece 7, leaving zeros
    // between.
    std::size_t swaps = index - *compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[index], pieces[*compress + swaps - 1]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    return std::nullopt;
  }
  return pieces;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8;
  // Starting at 1 keeps a single zero piece from being shortened; the strict comparison below
  // keeps the first of two equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0)
      ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written its colon, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    // Digits come lowest first and go in at the front; the test for an empty piece makes 0 come
    // out as "0".
    for (std::uint16_t v = pieces[i]; v != 0 || piece.empty(); v >>= 4) {
      piece.insert(piece.begin(), hex[v & 0xF]);
    }
    out += piece;
    if (i != 7) out += ':';
  }
  return out + "]";
}

struct IdnaDeleter {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// Null when ICU can't open its IDNA data; no name outside ASCII can be read then.
const UIDNA* uts46() {
  // Initialised once even when several threads arrive together, then shared. A failed open is kept
  // as null and not tried again.
  static const std::unique_ptr<UIDNA, IdnaDeleter> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    return std::unique_ptr<UIDNA, IdnaDeleter>(U_SUCCESS(status) ? idna : nullptr);
  }();
  return instance.get();
}

bool has_ace_label(std::string_view name) {
  return std::ranges::any_of(split_dots(name), [](std::string_view label) {
    return unicode::starts_with_ignore_ascii_case(label, "xn--");
  });
}

// Hyphen placement and DNS lengths are not checked: names with them resolve all the same.
constexpr std::uint32_t ignored_idna_errors =
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii =
      std::ranges::all_of(domain, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii && !has_ace_label(domain)) return unicode::ascii_lowercase(domain);
  if (uts46() == nullptr) return std::nullopt;
  // A first guess at the room needed. On overflow ICU reports the full length, and the second
  // attempt uses exactly that.
  std::string out(domain.size() * 4 + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()),
                               out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // ICU reports faults in the name itself through info.errors while status stays a success, so
    // both are tested.
    if (U_FAILURE(status) || (info.errors & ~ignored_idna_errors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> parse_opaque_host(std::string_view input) {
  if (std::ranges::any_of(input,
                          [](unsigned char c) { return c != '%' && is_forbidden_host_char(c); })) {
    return std::unexpected(std::string(invalid_host));
  }
  return percent_encode(input, {});
}

}  // namespace

std::expected<std::string, std::string> parse_url_host(std::string_view input, bool special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::unexpected(std::string(invalid_host));
    auto pieces = parse_ipv6_pieces(input.substr(1, input.size() - 2));
    if (!pieces) return std::unexpected(std::string(invalid_host));
    return serialise_ipv6(*pieces);
  }
  if (!special) return parse_opaque_host(input);
  auto ascii = domain_to_ascii(percent_decode_utf8(input));
  // "a%2Fb" has become "a/b" by now and is refused. Mapping can also leave nothing, as for a lone
  // soft hyphen.
  if (!ascii || ascii->empty() || std::ranges::any_of(*ascii, is_forbidden_domain_char)) {
    return std::unexpected(std::string(invalid_host));
  }
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return *ascii;
}

}  // namespace velmora
