/*
 * Maps each error code to a string literal, so the returned view stays valid for the whole run.
 */
#include "manager/command_error.h"

namespace velmora {

std::string_view command_error_code_name(CommandErrorCode code) {
  switch (code) {
    case CommandErrorCode::bad_request:
      return "bad_request";
    case CommandErrorCode::busy:
      return "busy";
    case CommandErrorCode::duplicate:
      return "duplicate";
    case CommandErrorCode::expired:
      return "expired";
    case CommandErrorCode::error:
      return "error";
  }
  // Only a value outside the enum gets here.
  return "error";
}

}  // namespace velmora
