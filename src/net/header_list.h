#pragma once
// An ordered list of HTTP header fields as sent or received: names keep the spelling they
// were given, values are raw bytes, and a name may occur more than once. Lookups compare
// names ignoring ASCII case and see only the first occurrence. A plain value type; const
// use from several threads at once is safe.

#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Header {
  std::string name;
  std::string value;

  bool operator==(const Header&) const = default;
};

class HeaderList {
 public:
  HeaderList() = default;
  HeaderList(std::initializer_list<Header> headers) : entries_(headers) {}
  explicit HeaderList(std::vector<Header> headers) : entries_(std::move(headers)) {}

  void add(std::string name, std::string value);
  // Drops every occurrence of `name`.
  void remove(std::string_view name);

  // The first occurrence's value as raw bytes.
  std::optional<std::string_view> find(std::string_view name) const;
  // The first occurrence's value when it is header text (see header_text.h); a value with
  // other bytes counts as absent, even when a later occurrence would pass.
  std::optional<std::string_view> text(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name).has_value(); }

  const std::vector<Header>& entries() const { return entries_; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  bool operator==(const HeaderList&) const = default;

 private:
  std::vector<Header> entries_;
};

// The header fields of a raw response head (the lines after the status line, each ending
// in CR LF or LF): values lose the blanks and tabs around them, a folded continuation line
// joins the previous value with one blank, and a line without a colon is skipped.
HeaderList parse_header_lines(std::string_view raw);

// An RFC 9110 token: what a method or a header name must be.
bool is_http_token(std::string_view text);

// A request header must have a token for a name and a value without CR, LF or NUL, so that
// nothing taken from outside can add a header or a request of its own. The error is one
// sentence naming the header.
std::expected<void, std::string> check_request_header(const Header& header);

}  // namespace velmora
