#include "core/json/parser.h"

#include <iterator>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::json {
namespace {

// Finds earlier members with the same key while an object is being built.
// Small objects are scanned; large ones get a hash index so that a document
// with thousands of keys in one object stays linear.
class KeyIndex {
 public:
  static constexpr std::size_t scan_limit = 32;

  // Index of an earlier member named `key`, or -1.
  std::ptrdiff_t find(std::span<const Member> members, const std::string& key) {
    if (members.size() <= scan_limit) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].key == key) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    }
    for (; indexed_ < members.size(); ++indexed_)
      index_.emplace(members[indexed_].key, indexed_);
    auto it = index_.find(key);
    return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
  }

 private:
  std::unordered_map<std::string, std::size_t> index_;
  std::size_t indexed_ = 0;
};

// Builds a tree from the values a cursor reads, with the caller's rule for repeated keys.
class TreeBuilder {
 public:
  TreeBuilder(Cursor& cursor, DuplicateKeys duplicates)
      : cursor_(cursor), duplicates_(duplicates) {}

  // Room for a large record's members and a few lists; a larger document grows them once.
  void reserve() {
    member_stack_.reserve(64);
    item_stack_.reserve(16);
  }

  bool parse_value(Value& out) {
    Type type;
    if (!cursor_.next_type(type)) return false;
    switch (type) {
      case Type::null:
        out = Value();
        return cursor_.read_null();
      case Type::boolean: {
        bool b = false;
        if (!cursor_.read_bool(b)) return false;
        out = Value(b);
        return true;
      }
      case Type::number: {
        Number n;
        if (!cursor_.read_number(n)) return false;
        out = Value(std::move(n));
        return true;
      }
      case Type::string: {
        std::string_view s;
        if (!cursor_.read_string(s)) return false;
        out = Value(s);
        return true;
      }
      case Type::array:
        return parse_array(out);
      case Type::object:
        return parse_object(out);
    }
    return false;
  }

 private:
  // A list's items and an object's members are gathered on stacks that every list and object
  // of the document shares, then moved into a value of exactly their number: one allocation
  // each instead of one per doubling. A nested value pushes above the items of its parent and
  // takes its own away before it returns.
  template <class Item>
  static std::vector<Item> take_top(std::vector<Item>& stack, std::size_t base) {
    std::vector<Item> top(
        std::make_move_iterator(stack.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(stack.end()));
    stack.resize(base);
    return top;
  }

  bool parse_array(Value& out) {
    const std::size_t base = item_stack_.size();
    bool more = false;
    if (!cursor_.begin_array(more)) return false;
    while (more) {
      Value item;
      if (!parse_value(item)) return false;
      item_stack_.push_back(std::move(item));
      if (!cursor_.after_item(more)) return false;
    }
    out = Value(take_top(item_stack_, base));
    return true;
  }

  bool parse_object(Value& out) {
    const std::size_t base = member_stack_.size();
    KeyIndex keys;
    bool more = false;
    if (!cursor_.begin_object(more)) return false;
    while (more) {
      std::string_view key_text;
      if (!cursor_.read_key(key_text)) return false;
      std::string key(key_text);
      std::ptrdiff_t earlier = -1;
      if (duplicates_ != DuplicateKeys::keep_all) {
        earlier = keys.find(std::span(member_stack_).subspan(base), key);
        if (earlier >= 0 && duplicates_ == DuplicateKeys::refuse) {
          return cursor_.fail_duplicate(key);
        }
      }
      if (!cursor_.read_colon()) return false;
      Value value;
      if (!parse_value(value)) return false;
      if (earlier >= 0) {
        member_stack_[base + static_cast<std::size_t>(earlier)].value = std::move(value);
      } else {
        member_stack_.push_back(Member{std::move(key), std::move(value)});
      }
      if (!cursor_.after_member(more)) return false;
    }
    out = Value(take_top(member_stack_, base));
    return true;
  }

  Cursor& cursor_;
  DuplicateKeys duplicates_;
  std::vector<Value> item_stack_;
  std::vector<Member> member_stack_;
};

}  // namespace

std::expected<Value, Error> parse(std::string_view text, const ParseOptions& options) {
  Cursor cursor(text, options.max_depth);
  TreeBuilder builder(cursor, options.duplicates);
  builder.reserve();
  Value root;
  if (!builder.parse_value(root) || !cursor.finish()) return std::unexpected(cursor.error());
  return root;
}

bool parse_value(Cursor& cursor, Value& out, DuplicateKeys duplicates) {
  return TreeBuilder(cursor, duplicates).parse_value(out);
}

}  // namespace velmora::json
