#pragma once
// Cookie: one browser cookie as the browser extension sends it with a link.
// The manager keeps lists of them per link, per probe and per download, and
// the pipe carries them in its requests. JSON form: an object with `name`,
// `value`, `domain`, `path` (strings), `secure` (boolean) and `expires`
// (seconds since 1970 as a number, or null for a session cookie), written in
// that order; the reader takes the keys in any order, skips unknown ones,
// refuses a repeated or missing one and a null anywhere but `expires`, and
// also takes the positional form, an array of five or six values in that
// order (`expires` may be left off). Plain data.

#include <optional>
#include <string>

#include "core/json/record_reader.h"
#include "core/json/writer.h"

namespace velmora {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  std::optional<double> expires;  // none: a session cookie
  friend bool operator==(const Cookie&, const Cookie&) = default;
};

json::Status read(const json::Value& v, Cookie& out);
// A non-finite `expires` is written as null.
void write_json(json::Writer& w, const Cookie& cookie);

}  // namespace velmora
