#pragma once
// An absolute URL with a host, read the way browsers read a link (see url_record.h: blanks
// around it dropped, tabs and line breaks removed, a backslash as a slash in http(s), default ports
// dropped, hosts through IDNA and IPv4 numbers in any form written as dotted decimal), held
// as plain values: copies are independent and any number of threads may read one at once.
//
// On top of what browsers write, every percent escape is in upper case, so that one address
// has one spelling however it was typed or reached. The text is one libcurl accepts, as the
// transfers hand it over; an address it would refuse is refused here. "mailto:" and other
// forms without a host are refused.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct UrlRecord;

class Url {
 public:
  // Fails with one plain sentence when `text` is not an absolute URL with a host.
  static std::expected<Url, std::string> parse(std::string_view text);

  // Resolves a reference (absolute, network-path, path, query or fragment) against this
  // URL as a browser resolves a link on a page; fails as parse() does.
  std::expected<Url, std::string> join(std::string_view reference) const;

  // The URL written out again in its normal form.
  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }
  // Lower case; an IPv6 address keeps its brackets ("[::1]").
  const std::string& host() const { return host_; }
  // The explicit port, else the scheme's default; none for a scheme libcurl doesn't know. A
  // port written as the scheme's default is not explicit.
  std::optional<std::uint16_t> port() const { return port_; }
  bool has_explicit_port() const { return explicit_port_; }
  // Percent-encoded as written in the URL.
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }
  // The user-info part, still percent-encoded; empty when absent (an empty password too).
  const std::string& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }

  Url without_fragment() const;
  // Same scheme, host and port: the origin a request's credentials belong to.
  bool same_origin(const Url& other) const;

  bool operator==(const Url& other) const { return text_ == other.text_; }

 private:
  Url() = default;
  static std::expected<Url, std::string> from_record(UrlRecord record);

  std::string text_;
  std::string scheme_;
  std::string host_;
  std::optional<std::uint16_t> port_;
  bool explicit_port_ = false;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string user_;
  std::optional<std::string> password_;
};

}  // namespace velmora
