// The cookie file written for yt-dlp from the browser's cookies. The input is the cookies: one
// per "\x1e"-separated record, its fields (name, value, domain, path, secure, expires)
// separated by "\x1f". Every line of the file is the header or one cookie of seven columns,
// so no cookie text can add a line or a column of its own.
#include <charconv>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "media/cookie_file.h"

using velmora::fuzz::require;

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t end = text.find(separator);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

velmora::Cookie cookie_of(std::string_view record) {
  const auto fields = split(record, '\x1f');
  auto field = [&](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };
  velmora::Cookie cookie{std::string(field(0)), std::string(field(1)), std::string(field(2)),
                         std::string(field(3)), field(4) == "1",       std::nullopt};
  double expires = 0;
  const std::string_view text = field(5);
  if (std::from_chars(text.data(), text.data() + text.size(), expires).ec == std::errc()) {
    cookie.expires = expires;
  }
  return cookie;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<velmora::Cookie> cookies;
  for (std::string_view record : split(velmora::fuzz::as_text(data, size), '\x1e'))
    cookies.push_back(cookie_of(record));
  const std::string text = velmora::cookie_file_text(cookies);
  require(text.empty() || text.back() == '\n', "the file ends with a line break");
  const auto lines = split(text, '\n');
  require(lines.size() - 1 <= cookies.size() + 1, "one line per cookie at most");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].empty() || lines[i].starts_with('#')) continue;
    require(split(lines[i], '\t').size() == 7, "a cookie line has seven columns");
    require(lines[i].find('\r') == std::string_view::npos, "no carriage return in a line");
  }
  return 0;
}
