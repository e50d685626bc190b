#pragma once
// The fault of a JSON read: a short description in the house wording
// ("expected value", "missing field `id`", "invalid type: null, expected u32")
// and, for faults found while reading text, where it happened. Lines count
// from 1; the column counts the bytes of the line up to the fault, so an empty
// document fails "at line 1 column 0".

#include <cstdint>
#include <expected>
#include <string>

namespace velmora::json {

struct Error {
  std::string message;
  std::uint32_t line = 0;  // 0: the fault has no position (found in a tree)
  std::uint32_t column = 0;

  bool has_position() const { return line != 0; }
  // The message, followed by " at line L column C" when there is a position.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

using Status = std::expected<void, Error>;

}  // namespace velmora::json
