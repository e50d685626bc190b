#include "net/validator.h"

namespace velmora {

std::string_view validator_text(const Validator& validator) {
  return std::visit([](const auto& v) -> std::string_view { return v.value; }, validator);
}

std::optional<Validator> read_response_validator(const HeaderList& headers) {
  // Only an upper-case "W/" marks a weak tag; "w/" counts as strong.
  if (auto etag = headers.text("ETag"); etag && !etag->starts_with("W/")) {
    return ETag{std::string(*etag)};
  }
  if (auto date = headers.text("Last-Modified")) return LastModified{std::string(*date)};
  return std::nullopt;
}

}  // namespace velmora
