#pragma once
// The file name a response offers for its body. Content-Disposition comes first (its
// extended `filename*=` form, percent-decoded as UTF-8, before the plain `filename=` form),
// else the last segment of the final address; the caller's sanitizer makes the name safe,
// "download" stands in when nothing usable is left, and a name without a dot gets the
// extension of a known content type (the name is then cut again to its byte limit, the
// extension kept). Pure functions, any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "net/header_list.h"

namespace velmora {

// Turns a server's name into one safe file name (may return an empty text). The Manager
// passes its own sanitize_file_name; the engine holds no naming rules of its own.
using FileNameSanitizer = std::function<std::string(std::string_view)>;

// The text before the first ";", without white space around it, in ASCII lower case.
std::string content_type_essence(std::string_view content_type);

// The extension (without the dot) for a content type's essence, when the table has one.
std::optional<std::string_view> extension_for_content_type(std::string_view content_type);

// The name a Content-Disposition value gives (the value must be header text); none when
// neither form yields a non-empty name.
std::optional<std::string> content_disposition_name(std::string_view value);

// The decoded last path segment of an address (query and fragment ignored); none when it is
// empty or the address has no more than two "/" before its query.
std::optional<std::string> address_file_name(std::string_view url);

// The whole rule: Content-Disposition, address, sanitizer, "download", extension.
std::string response_file_name(const HeaderList& headers, std::string_view final_url,
                               const FileNameSanitizer& sanitize);

}  // namespace velmora
