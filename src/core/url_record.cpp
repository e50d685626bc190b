/*
 * Reads an address, alone or against a base, into a UrlRecord, and writes a record out again as
 * text. parse_url_record cleans the input and runs a Reader, whose loop calls step() once per
 * round; step() acts on the current state and byte and picks the next state. Text gathers in
 * buffer_ until a delimiter shows which part it was, and then goes into url_, encoded or, for a
 * host, through parse_url_host. The states share buffer_, so one that is done with it must empty
 * it; a drive letter handed from file_host to path is the exception.
 */
#include "core/url_record.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/percent_encoding.h"
#include "core/unicode.h"
#include "core/url_host.h"

namespace velmora {
namespace {

constexpr std::string_view no_scheme = "The address has no scheme.";
constexpr std::string_view bad_port = "The address's port isn't a number from 0 to 65535.";
constexpr std::string_view no_host = "The address has no host.";

// The bytes each part percent-encodes, besides controls and everything outside ASCII.
constexpr std::string_view fragment_set = " \"<>`";
// '#' is here because a literal one would start the fragment. '%' is in none of the sets, so that
// escapes already written aren't encoded twice.
constexpr std::string_view query_set = " \"#<>";
constexpr std::string_view special_query_set = " \"#<>'";
constexpr std::string_view path_set = " \"#<>?^`{}";
// Holds the authority's own delimiters too, so that a ':' or '@' inside a name or password isn't
// taken for a separator when the text is read again.
constexpr std::string_view userinfo_set = " \"#<>?^`{}/:;=@[\\]|";

// Works a byte at a time, also for UTF-8, since the bytes of a character outside ASCII are escaped
// one by one.
void append_encoded(std::string& out, char c, std::string_view set) {
  out += percent_encode(std::string_view(&c, 1), set);
}

// Takes an int so that end_of_input can be passed and simply isn't a letter.
bool is_alpha(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Both "C:" and "C|" count; path_step turns the second into the first.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The letter must fill its whole segment: "C:" and "C:/x" match, "C:x" doesn't.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot(std::string_view s) {
  return s == "." || unicode::equals_ignore_ascii_case(s, "%2e");
}

// Escaped dots count as dots, so "%2E%2e" climbs a level just as ".." does.
bool is_double_dot(std::string_view s) {
  for (std::string_view form : {"..", ".%2e", "%2e.", "%2e%2e"}) {
    if (unicode::equals_ignore_ascii_case(s, form)) return true;
  }
  return false;
}

// Blanks and controls around the text go; tabs and line breaks inside it too.
std::string clean_input(std::string_view input) {
  // Without the cast, bytes outside ASCII would be negative where char is signed, and be cut off
  // as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && blank(input.front()))
    input.remove_prefix(1);
  while (!input.empty() && blank(input.back()))
    input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

void shorten_path(UrlRecord& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path.front())) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

// Lies outside 0 to 255, so it can't be confused with a byte of the input, a zero byte included.
constexpr int end_of_input = -1;

// The reading machine: one state per place in the address, one byte at a time. `p_` may
// step back so that the next state sees the same character again.
class Reader {
 public:
  // `base` is borrowed and must outlive run(); null means there is nothing to resolve against.
  Reader(std::string input, const UrlRecord* base) : input_(std::move(input)), base_(base) {}

  std::expected<UrlRecord, std::string> run() {
    for (p_ = 0; p_ <= static_cast<std::ptrdiff_t>(input_.size()); ++p_) {
      if (auto step = this->step(); !step) return std::unexpected(step.error());
    }
    return std::move(url_);
  }

 private:
  int at(std::ptrdiff_t i) const {
    if (i < 0 || i >= static_cast<std::ptrdiff_t>(input_.size())) return end_of_input;
    // Going through unsigned char keeps the byte 0xFF from turning into -1, the value of
    // end_of_input.
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(i)]);
  }
  int c() const { return at(p_); }
  std::string_view remaining() const {
    // At the end of the input p_ + 1 is past the size, where substr would throw; the clamp gives
    // an empty view instead.
    return std::string_view(input_).substr(std::min<std::size_t>(p_ + 1, input_.size()));
  }
  std::string_view from_here() const {
    return std::string_view(input_).substr(std::min<std::size_t>(p_, input_.size()));
  }
  // End of the authority: the end, "/", "?", "#", or "\" in a special scheme.
  bool ends_authority() const {
    int ch = c();
    return ch == end_of_input || ch == '/' || ch == '?' || ch == '#' ||
           (url_.special() && ch == '\\');
  }
  bool is_slash() const { return c() == '/' || (url_.special() && c() == '\\'); }

  static std::unexpected<std::string> fail(std::string_view why) {
    return std::unexpected(std::string(why));
  }

  // "?" opens the query and "#" the fragment; true when `ch` was one of them.
  bool open_query_or_fragment(int ch) {
    if (ch == '?') {
      // Makes the query present but empty, so that "?" with nothing after it survives, and throws
      // away a query copied from the base.
      url_.query.emplace();
      state_ = State::query;
      return true;
    }
    if (ch == '#') {
      url_.fragment.emplace();
      state_ = State::fragment;
      return true;
    }
    return false;
  }

  void take_base_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  std::expected<void, std::string> step() {
    const int ch = c();
    switch (state_) {
      case State::scheme_start:
        if (is_alpha(ch)) {
          buffer_ += unicode::ascii_lower(static_cast<char>(ch));
          state_ = State::scheme;
        } else {
          state_ = State::no_scheme;
          // Undoes the loop's ++p_, so that the next state sees this same character. The other
          // steps back below work the same way.
          --p_;
        }
        return {};
      case State::scheme:
        return scheme_step(ch);
      case State::no_scheme:
        return no_scheme_step(ch);
      case State::special_relative_or_authority:
        if (ch == '/' && remaining().starts_with('/')) {
          state_ = State::special_authority_ignore_slashes;
          ++p_;
        } else {
          state_ = State::relative;
          --p_;
        }
        return {};
      case State::path_or_authority:
        if (ch == '/') {
          state_ = State::authority;
        } else {
          state_ = State::path;
          --p_;
        }
        return {};
      case State::relative:
        relative_step(ch);
        return {};
      case State::relative_slash:
        // A second slash means the reference names its own host, as "//h/p" does; after a single
        // one the base's authority is kept and just the path is replaced.
        if (url_.special() && (ch == '/' || ch == '\\')) {
          state_ = State::special_authority_ignore_slashes;
        } else if (ch == '/') {
          state_ = State::authority;
        } else {
          take_base_authority();
          state_ = State::path;
          --p_;
        }
        return {};
      case State::special_authority_slashes:
        state_ = State::special_authority_ignore_slashes;
        if (ch == '/' && remaining().starts_with('/')) {
          ++p_;
        } else {
          --p_;
        }
        return {};
      case State::special_authority_ignore_slashes:
        if (ch != '/' && ch != '\\') {
          state_ = State::authority;
          --p_;
        }
        return {};
      case State::authority:
        return authority_step(ch);
      case State::host:
        return host_step(ch);
      case State::port:
        return port_step(ch);
      case State::file:
        file_step(ch);
        return {};
      case State::file_slash:
        file_slash_step(ch);
        return {};
      case State::file_host:
        return file_host_step(ch);
      case State::path_start:
        path_start_step(ch);
        return {};
      case State::path:
        path_step(ch);
        return {};
      case State::opaque_path:
        if (open_query_or_fragment(ch) || ch == end_of_input) return {};
        // A blank just before "?" or "#" is encoded, or it would be cut off as trailing.
        if (ch == ' ' && (remaining().starts_with('?') || remaining().starts_with('#'))) {
          url_.path.front() += "%20";
        } else {
          append_encoded(url_.path.front(), static_cast<char>(ch), {});
        }
        return {};
      case State::query:
        // The query stays raw in buffer_ until it ends, and is then encoded in one go with the set
        // its scheme calls for.
        if (ch == '#' || ch == end_of_input) {
          *url_.query += percent_encode(buffer_, url_.special() ? special_query_set : query_set);
          buffer_.clear();
          open_query_or_fragment(ch);
        } else {
          buffer_ += static_cast<char>(ch);
        }
        return {};
      case State::fragment:
        if (ch != end_of_input) {
          append_encoded(*url_.fragment, static_cast<char>(ch), fragment_set);
        }
        return {};
    }
    return {};
  }

  std::expected<void, std::string> scheme_step(int ch) {
    if (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.') {
      buffer_ += unicode::ascii_lower(static_cast<char>(ch));
      return {};
    }
    if (ch != ':') {
      buffer_.clear();
      state_ = State::no_scheme;
      // There was no scheme after all, as in "a/b". The loop's ++p_ makes this 0, so no_scheme
      // starts at the first byte.
      p_ = -1;
      return {};
    }
    url_.scheme = std::exchange(buffer_, {});
    // "file" is special too, so it must be tested before the other special cases; likewise the
    // case with a matching base comes before the one without.
    if (url_.scheme == "file") {
      state_ = State::file;
    } else if (url_.special() && base_ && base_->scheme == url_.scheme) {
      state_ = State::special_relative_or_authority;
    } else if (url_.special()) {
      state_ = State::special_authority_slashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::path_or_authority;
      // Skips the first slash; path_or_authority then looks for a second.
      ++p_;
    } else {
      url_.opaque_path = true;
      // The rest, as in "mailto:a@b", is one undivided text. The opaque_path state appends to
      // path.front(), so that element must exist before it runs.
      url_.path.assign(1, {});
      state_ = State::opaque_path;
    }
    return {};
  }

  std::expected<void, std::string> no_scheme_step(int ch) {
    // Against a base with an opaque path, just a reference that starts with "#" can be resolved:
    // there are no segments to replace.
    if (!base_ || (base_->opaque_path && ch != '#')) return fail(no_scheme);
    if (base_->opaque_path) {
      url_.scheme = base_->scheme;
      url_.opaque_path = true;
      url_.path = base_->path;
      url_.query = base_->query;
      url_.fragment.emplace();
      state_ = State::fragment;
    } else {
      state_ = base_->scheme == "file" ? State::file : State::relative;
      --p_;
    }
    return {};
  }

  // Reached only once a base is known to exist, so base_ is used unchecked. It starts from the
  // base's parts and drops what the reference replaces: "?q" keeps the path, "#f" keeps the query
  // too, and an empty reference gives the base without its fragment.
  void relative_step(int ch) {
    url_.scheme = base_->scheme;
    if (is_slash()) {
      state_ = State::relative_slash;
      return;
    }
    take_base_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (open_query_or_fragment(ch) || ch == end_of_input) return;
    url_.query.reset();
    // The base's last segment gives way to the reference: "c" against "/a/b" becomes "/a/c".
    shorten_path(url_);
    state_ = State::path;
    --p_;
  }

  // Whether the text is user info or a host isn't known until an '@' or the end of the authority,
  // so it is gathered first and, if it was the host, read a second time by host_step.
  std::expected<void, std::string> authority_step(int ch) {
    if (ch == '@') {
      // The '@' before this text belonged to the user info: "a@b@h" gives the user "a%40b" and the
      // host "h". The inserted escape stays as it is because '%' isn't in userinfo_set.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (char b : buffer_) {
        // The first ':' parts name from password and is dropped; later ones are encoded into the
        // password. The flag outlives this step, so text before a further '@' still goes to the
        // password.
        if (b == ':' && !password_seen_) {
          password_seen_ = true;
          continue;
        }
        append_encoded(password_seen_ ? url_.password : url_.username, static_cast<char>(b),
                       userinfo_set);
      }
      buffer_.clear();
    } else if (ends_authority()) {
      if (at_sign_seen_ && buffer_.empty()) return fail(no_host);
      // Returns to the first byte after the last '@', or to the authority's start: buffer_ holds
      // just the bytes since then, and the extra 1 makes up for the loop's ++p_.
      p_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::host;
    } else {
      buffer_ += static_cast<char>(ch);
    }
    return {};
  }

  // The emptied buffer matters to the callers, since the port or path that follows gathers in it.
  std::expected<void, std::string> take_host() {
    auto host = parse_url_host(buffer_, url_.special());
    if (!host) return std::unexpected(host.error());
    url_.host = std::move(*host);
    buffer_.clear();
    return {};
  }

  std::expected<void, std::string> host_step(int ch) {
    // Inside brackets a colon is part of an IPv6 address, as in "[::1]:80", where just the last
    // one opens the port.
    if (ch == ':' && !inside_brackets_) {
      if (buffer_.empty()) return fail(no_host);
      state_ = State::port;
      return take_host();
    }
    if (ends_authority()) {
      --p_;
      if (url_.special() && buffer_.empty()) return fail(no_host);
      state_ = State::path_start;
      return take_host();
    }
    if (ch == '[') inside_brackets_ = true;
    if (ch == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(ch);
    return {};
  }

  std::expected<void, std::string> port_step(int ch) {
    if (is_digit(ch)) {
      buffer_ += static_cast<char>(ch);
      return {};
    }
    if (!ends_authority()) return fail(bad_port);
    if (!buffer_.empty()) {
      // Leading zeros aside, more than five digits is out of range.
      std::string_view digits = buffer_;
      while (digits.size() > 1 && digits.front() == '0')
        digits.remove_prefix(1);
      unsigned value = 0;
      // Must come before the conversion: with five digits the value is at most 99999, so
      // from_chars can't overflow and its result needn't be tested.
      if (digits.size() > 5) return fail(bad_port);
      std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (value > 65535) return fail(bad_port);
      if (special_default_port(url_.scheme) == value) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(value);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --p_;
    return {};
  }

  void file_step(int ch) {
    url_.scheme = "file";
    url_.host = "";
    if (ch == '/' || ch == '\\') {
      state_ = State::file_slash;
      return;
    }
    if (!base_ || base_->scheme != "file") {
      state_ = State::path;
      --p_;
      return;
    }
    url_.host = base_->host;
    url_.path = base_->path;
    url_.query = base_->query;
    if (open_query_or_fragment(ch) || ch == end_of_input) return;
    url_.query.reset();
    // A reference with its own drive letter replaces the whole path of the base; another replaces
    // its last segment.
    if (starts_with_windows_drive_letter(from_here())) {
      url_.path.clear();
    } else {
      shorten_path(url_);
    }
    state_ = State::path;
    --p_;
  }

  void file_slash_step(int ch) {
    if (ch == '/' || ch == '\\') {
      state_ = State::file_host;
      return;
    }
    if (base_ && base_->scheme == "file") {
      url_.host = base_->host;
      if (!starts_with_windows_drive_letter(from_here()) && !base_->path.empty() &&
          is_normalized_windows_drive_letter(base_->path.front())) {
        url_.path.push_back(base_->path.front());
      }
    }
    state_ = State::path;
    --p_;
  }

  std::expected<void, std::string> file_host_step(int ch) {
    if (!(ch == end_of_input || ch == '/' || ch == '\\' || ch == '?' || ch == '#')) {
      buffer_ += static_cast<char>(ch);
      return {};
    }
    --p_;
    if (is_windows_drive_letter(buffer_)) {
      state_ = State::path;  // the buffer is the path's first segment
      return {};
    }
    state_ = State::path_start;
    if (buffer_.empty()) {
      url_.host = "";
      return {};
    }
    if (auto taken = take_host(); !taken) return taken;
    if (url_.host == "localhost") url_.host = "";
    return {};
  }

  void path_start_step(int ch) {
    if (url_.special()) {
      state_ = State::path;
      if (ch != '/' && ch != '\\') --p_;
    } else if (!open_query_or_fragment(ch) && ch != end_of_input) {
      state_ = State::path;
      if (ch != '/') --p_;
    }
  }

  // Gathers a segment, encoding it on the way, and settles it at the slash, "?", "#" or end that
  // follows.
  void path_step(int ch) {
    if (!(ch == end_of_input || is_slash() || ch == '?' || ch == '#')) {
      append_encoded(buffer_, static_cast<char>(ch), path_set);
      return;
    }
    const bool slash = is_slash();
    if (is_double_dot(buffer_)) {
      shorten_path(url_);
      // Keeps the slash at the end: "/a/b/.." becomes "/a/". When a slash follows the dots, the
      // next segment supplies it.
      if (!slash) url_.path.emplace_back();
    } else if (is_single_dot(buffer_)) {
      if (!slash) url_.path.emplace_back();
    } else {
      // Just the first segment of a file path can be a drive, so "|" is left alone elsewhere.
      if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer_)) {
        buffer_[1] = ':';
      }
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    open_query_or_fragment(ch);
  }

  std::string input_;
  const UrlRecord* base_;
  UrlRecord url_;
  State state_ = State::scheme_start;
  std::ptrdiff_t p_ = 0;
  std::string buffer_;
  // These flags carry over from one step() to the next; a Reader is meant for a single run(),
  // which doesn't reset them.
  bool at_sign_seen_ = false;
  bool password_seen_ = false;
  bool inside_brackets_ = false;
};

}  // namespace

// "file" is special yet has no default port, so it falls through to none.
std::optional<std::uint16_t> special_default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool UrlRecord::special() const {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

// A slash goes before each segment, so one empty segment gives "/" and no segments give "".
std::string UrlRecord::path_text() const {
  if (opaque_path) return path.empty() ? std::string() : path.front();
  std::string out;
  for (const std::string& segment : path) {
    out += '/';
    out += segment;
  }
  return out;
}

std::string UrlRecord::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!opaque_path && path.size() > 1 && path.front().empty()) {
    out += "/.";  // keeps "//" at the path's start from reading as a host
  }
  out += path_text();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

// Fails with the sentence of the first step that fails. `base` may be null and is read just during
// the call.
std::expected<UrlRecord, std::string> parse_url_record(std::string_view input,
                                                       const UrlRecord* base) {
  return Reader(clean_input(input), base).run();
}

}  // namespace velmora
