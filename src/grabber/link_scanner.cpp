#include "grabber/link_scanner.h"

#include <optional>

#include "core/unicode.h"

namespace velmora {
namespace {

// The white space of HTML: tab, line feed, form feed, carriage return and blank.
bool is_html_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

struct Value {
  std::size_t begin = 0;
  std::size_t end = 0;     // one past the value
  std::size_t resume = 0;  // where the scan goes on
};

// The attribute value after a name that ends at `pos`, or none when the occurrence does not
// read as an attribute.
std::optional<Value> read_value(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_html_space(text[pos]))
    ++pos;
  if (pos >= text.size() || text[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < text.size() && is_html_space(text[pos]))
    ++pos;
  if (pos >= text.size()) return std::nullopt;

  const char quote = text[pos];
  if (quote == '"' || quote == '\'') {
    const std::size_t close = text.find(quote, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return Value{pos + 1, close, close + 1};
  }
  std::size_t end = pos;
  while (end < text.size() && !is_html_space(text[end]) && text[end] != '>')
    ++end;
  return Value{pos, end, end};
}

std::string clean_value(std::string_view raw) {
  raw = unicode::trim_white_space(raw);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    out += raw[i];
    if (raw.substr(i).starts_with("&amp;")) i += 4;
  }
  return out;
}

void scan_attribute(std::string_view page, std::string_view lowered, std::string_view name,
                    std::vector<std::string>& links) {
  std::size_t pos = 0;
  while ((pos = lowered.find(name, pos)) != std::string_view::npos) {
    const std::size_t after_name = pos + name.size();
    std::optional<Value> value;
    if (pos > 0 && is_html_space(page[pos - 1])) value = read_value(page, after_name);
    if (!value) {
      pos = after_name;
      continue;
    }
    std::string link = clean_value(page.substr(value->begin, value->end - value->begin));
    if (!link.empty()) links.push_back(std::move(link));
    pos = value->resume;
  }
}

}  // namespace

std::vector<std::string> extract_links(std::string_view page) {
  const std::string lowered = unicode::ascii_lowercase(page);
  std::vector<std::string> links;
  scan_attribute(page, lowered, "href", links);
  scan_attribute(page, lowered, "src", links);
  return links;
}

}  // namespace velmora
