#include "net/header_list.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/unicode.h"
#include "net/header_text.h"

namespace velmora {
namespace {

std::string_view trim_blanks(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && blank(text.back()))
    text.remove_suffix(1);
  return text;
}

// RFC 9110 token characters.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

bool is_http_token(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, is_token_char);
}

void HeaderList::add(std::string name, std::string value) {
  entries_.push_back({std::move(name), std::move(value)});
}

void HeaderList::remove(std::string_view name) {
  std::erase_if(entries_,
                [&](const Header& h) { return unicode::equals_ignore_ascii_case(h.name, name); });
}

std::optional<std::string_view> HeaderList::find(std::string_view name) const {
  for (const Header& h : entries_) {
    if (unicode::equals_ignore_ascii_case(h.name, name)) return h.value;
  }
  return std::nullopt;
}

std::optional<std::string_view> HeaderList::text(std::string_view name) const {
  auto value = find(name);
  if (!value || !is_header_text(*value)) return std::nullopt;
  return value;
}

HeaderList parse_header_lines(std::string_view raw) {
  std::vector<Header> headers;
  while (!raw.empty()) {
    std::size_t end = raw.find('\n');
    std::string_view line = raw.substr(0, end);
    raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      std::string& value = headers.back().value;
      std::string_view more = trim_blanks(line);
      if (!more.empty()) value.append(value.empty() ? "" : " ").append(more);
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    headers.push_back(
        {std::string(line.substr(0, colon)), std::string(trim_blanks(line.substr(colon + 1)))});
  }
  return HeaderList(std::move(headers));
}

std::expected<void, std::string> check_request_header(const Header& header) {
  if (!is_http_token(header.name)) {
    return std::unexpected(std::string("A request header has a name that isn't valid."));
  }
  if (header.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return std::unexpected(
        fmt::format("The request header {} holds a line break or a NUL byte.", header.name));
  }
  return {};
}

}  // namespace velmora
