#include "commands/command_call.h"

#include "core/json/parser.h"

namespace velmora {

std::expected<json::Value, json::Error> parse_command_args(std::string_view body) {
  // Every repeated key stays in the tree: the reader of an argument or of a record refuses a key
  // it knows that comes twice, rather than one copy silently winning.
  return json::parse(body.empty() ? std::string_view("{}") : body,
                     json::ParseOptions{.duplicates = json::DuplicateKeys::keep_all});
}

}  // namespace velmora
