#pragma once
// A pull reader over JSON text: the caller takes the values one after another in the order they
// are written, and nothing is built that the caller does not keep. It holds the grammar and the
// fault texts and places of the strict reader; parse() builds its trees through it, so a text
// read in pieces is accepted or refused exactly as parse() would.
//
// Every call returns false on a fault, which error() then describes; after a fault the cursor
// is not used again. The calls expect the order the grammar gives (next_type before reading a
// value, read_key and read_colon before a member's value, after_item or after_member after
// each item or member). Nesting depth counts every array and object opened, however the caller
// reads them. Duplicate keys are the caller's to find (fail_duplicate words the fault).
// A Cursor touches only its text and may run on any thread; one cursor serves one thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/error.h"
#include "core/json/value.h"

namespace velmora::json {

class Cursor {
 public:
  explicit Cursor(std::string_view text, std::uint32_t max_depth);

  // Skips white space and tells which type of value begins there.
  bool next_type(Type& type);

  // Each reads the value next_type() announced.
  bool read_null();
  bool read_bool(bool& out);
  // The view lasts until the cursor's next call.
  bool read_string(std::string_view& out);
  bool read_number(Number& out);

  // `more`: whether an item (a member) follows; each item is then read as a value.
  bool begin_array(bool& more);
  bool after_item(bool& more);
  bool begin_object(bool& more);
  // The key of the next member (the view lasts until the cursor's next call), then its colon.
  bool read_key(std::string_view& key);
  bool read_colon();
  bool after_member(bool& more);
  // Refuses the key just read as given twice.
  bool fail_duplicate(std::string_view key);

  // Only white space is left.
  bool finish();

  // A place to come back to, with its nesting.
  struct Mark {
    std::size_t pos;
    std::uint32_t depth;
  };
  Mark mark() const { return {pos_, depth_}; }
  void rewind(Mark mark) {
    pos_ = mark.pos;
    depth_ = mark.depth;
  }

  const Error& error() const { return error_; }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }
  void skip_white_space();

  bool fail_at(std::string message, std::size_t index);
  bool fail_here(std::string message) { return fail_at(std::move(message), pos_); }
  bool fail_at_peek(std::string message);

  bool open(bool& more, char close, std::string_view eof_message);
  bool parse_word(std::string_view word);
  bool check_raw(std::size_t from, std::size_t to, bool ascii);
  void skip_plain_string_bytes(bool& ascii);
  bool parse_string(std::string_view& out);
  bool parse_escape();
  bool parse_hex4(std::uint32_t& value);
  bool parse_unicode_escape();
  bool make_integer(std::string_view literal, bool negative, std::string_view digits, Number& out);
  bool make_fraction(std::string_view literal, Number& out);

  std::string_view text_;
  std::uint32_t max_depth_;
  std::uint32_t depth_ = 0;
  std::size_t pos_ = 0;
  std::string unescaped_;  // a string with escapes, decoded
  Error error_;
};

}  // namespace velmora::json
