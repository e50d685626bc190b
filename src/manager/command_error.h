#pragma once
// CommandError: the error value of every Manager operation that a window
// command or a pipe request calls. It carries a code the caller can act on
// and one plain sentence for the user; the command layer only writes it out
// (`code`, then `message`). Plain data.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

enum class CommandErrorCode : std::uint8_t { bad_request, busy, duplicate, expired, error };

// "bad_request", "busy", "duplicate", "expired" or "error".
std::string_view command_error_code_name(CommandErrorCode code);

struct CommandError {
  CommandErrorCode code = CommandErrorCode::error;
  std::string message;
  friend bool operator==(const CommandError&, const CommandError&) = default;
};

inline CommandError command_error(CommandErrorCode code, std::string message) {
  return CommandError{code, std::move(message)};
}

}  // namespace velmora
