#pragma once
// The server's identification of one copy of a file, read from a response and sent back as
// If-Range with every ranged request, so that a changed file is fetched whole again. A
// strong entity tag wins over a Last-Modified date; a weak tag is never kept. Plain values;
// the reader is a pure function.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "net/header_list.h"

namespace velmora {

// The entity tag exactly as the server sent it, quotes included.
struct ETag {
  std::string value;
  bool operator==(const ETag&) const = default;
};

// The date exactly as the server sent it; never parsed.
struct LastModified {
  std::string value;
  bool operator==(const LastModified&) const = default;
};

using Validator = std::variant<ETag, LastModified>;

// The text sent as If-Range, whichever the variant.
std::string_view validator_text(const Validator& validator);

std::optional<Validator> read_response_validator(const HeaderList& headers);

}  // namespace velmora
