#pragma once
// The one JSON parser of the program: strict RFC 8259 over UTF-8 text.
//
// Exactly one value, surrounded only by space, tab, CR and LF; a byte-order
// mark, comments, trailing commas, invalid UTF-8 inside strings and lone
// surrogate escapes are refused. Nesting is limited by the caller. Every
// fault carries its line and column. Parsing touches only its arguments and
// may run on any thread.

#include <cstdint>
#include <expected>
#include <string_view>

#include "core/json/cursor.h"
#include "core/json/error.h"
#include "core/json/value.h"

namespace velmora::json {

// What a key that occurs twice in one object does.
enum class DuplicateKeys : std::uint8_t {
  refuse,     // the parse fails: "duplicate field `k`"
  keep_last,  // the later member replaces the earlier one (in the earlier one's place)
  keep_all,   // both stay in the tree; a record reader refuses the keys it knows
};

struct ParseOptions {
  // Arrays and objects may nest this many levels (the outermost counts as
  // one); one more level fails with "recursion limit exceeded".
  std::uint32_t max_depth = 127;
  DuplicateKeys duplicates = DuplicateKeys::keep_all;
};

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options = {});

// Reads the one value at the cursor into a tree: a piece of a text that is read in pieces.
// On a fault the cursor's error() says what it was.
bool parse_value(Cursor& cursor, Value& out, DuplicateKeys duplicates);

}  // namespace velmora::json
