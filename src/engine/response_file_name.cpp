/*
 * Picks a file name from the response head and the final address. The Content-Disposition value is
 * cut at semicolons and searched twice, first for the extended form and then for the plain one;
 * the address is tried only when both give nothing. The chosen text then passes the sanitizer, the
 * fallback name, the extension table and the length fit, in that order. No state is kept between
 * calls.
 */
#include "engine/response_file_name.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/percent_encoding.h"
#include "core/unicode.h"
#include "core/url.h"
#include "engine/file_name_fit.h"

namespace velmora {
namespace {

// Types must be in lower case, as the lookup compares them with a lowercased essence. Keep the
// array size equal to the number of rows: a larger size would add empty rows, and an empty content
// type would match one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> extensions{{
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
    {"video/x-matroska", "mkv"},
    {"audio/mpeg", "mp3"},
    {"audio/mp4", "m4a"},
    {"image/jpeg", "jpg"},
    {"image/png", "png"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-7z-compressed", "7z"},
    {"application/vnd.rar", "rar"},
    {"application/x-rar-compressed", "rar"},
    {"application/x-msdownload", "exe"},
    {"application/vnd.microsoft.portable-executable", "exe"},
}};

// Every double quote at either end goes, however many there are.
std::string_view strip_quotes(std::string_view value) {
  while (value.starts_with('"'))
    value.remove_prefix(1);
  while (value.ends_with('"'))
    value.remove_suffix(1);
  return value;
}

// The value of the first part that begins with one of the two spellings and yields a name.
template <class Decode>
std::optional<std::string> first_named_part(std::string_view value, std::string_view lower,
                                            std::string_view upper, Decode decode) {
  while (true) {
    std::size_t semicolon = value.find(';');
    std::string_view part = unicode::trim_white_space(value.substr(0, semicolon));
    // Only these two spellings count: "Filename=" is not recognised.
    for (std::string_view spelling : {lower, upper}) {
      if (!part.starts_with(spelling)) continue;
      std::string name = decode(part.substr(spelling.size()));
      // An empty name does not end the search: in `filename=""; filename="a.txt"` the first part
      // decodes to nothing and the second gives a.txt.
      if (!name.empty()) return name;
    }
    if (semicolon == std::string_view::npos) return std::nullopt;
    value.remove_prefix(semicolon + 1);
  }
}

}  // namespace

std::string content_type_essence(std::string_view content_type) {
  return unicode::ascii_lowercase(
      unicode::trim_white_space(content_type.substr(0, content_type.find(';'))));
}

std::optional<std::string_view> extension_for_content_type(std::string_view content_type) {
  const std::string essence = content_type_essence(content_type);
  auto row = std::ranges::find(extensions, std::string_view(essence),
                               &std::pair<std::string_view, std::string_view>::first);
  if (row == extensions.end()) return std::nullopt;
  return row->second;
}

std::optional<std::string> content_disposition_name(std::string_view value) {
  // The whole value is searched for this form before the plain one, so `filename="a.txt";
  // filename*=UTF-8''b%20c.txt` gives "b c.txt" although the plain name stands first.
  auto extended = first_named_part(value, "filename*=", "FILENAME*=", [](std::string_view v) {
    // Character set and language before the first "''" are ignored.
    if (std::size_t marks = v.find("''"); marks != std::string_view::npos) {
      v.remove_prefix(marks + 2);
    }
    return percent_decode_utf8(strip_quotes(v));
  });
  if (extended) return extended;
  // This cannot pick up the extended form by mistake, because there a "*" stands before the "=".
  return first_named_part(value, "filename=", "FILENAME=", [](std::string_view v) {
    return std::string(strip_quotes(v));
  });
}

std::optional<std::string> address_file_name(std::string_view url) {
  std::string_view address = url.substr(0, url.find_first_of("?#"));
  const auto slashes = std::ranges::count(address, '/');
  std::string_view trimmed = address;
  while (trimmed.ends_with('/'))
    trimmed.remove_suffix(1);
  std::string name = percent_decode_utf8(trimmed.substr(trimmed.rfind('/') + 1));
  if (name.empty() || slashes <= 2) return std::nullopt;
  return name;
}

std::string response_file_name(const HeaderList& headers, std::string_view final_url,
                               const FileNameSanitizer& sanitize) {
  std::optional<std::string> offered;
  if (auto disposition = headers.text("Content-Disposition")) {
    offered = content_disposition_name(*disposition);
  }
  if (!offered) offered = address_file_name(final_url);
  std::string name = sanitize(offered.value_or(std::string()));
  // Must follow the sanitizer, which may return an empty text even for a name that was offered.
  if (name.empty()) name = "download";
  // Any dot counts as an extension: "v1.2" stays as it is, while "download" sent as
  // application/pdf becomes "download.pdf".
  if (name.find('.') == std::string::npos) {
    if (auto type = headers.text("Content-Type")) {
      if (auto extension = extension_for_content_type(*type)) {
        name += '.';
        name += *extension;
      }
    }
  }
  // Runs last because the added extension can push the name past its limit.
  return fit_file_name(name);
}

}  // namespace velmora
