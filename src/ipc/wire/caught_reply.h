#pragma once
// Caught: the pipe's reply to the browser extension's `catch` request,
// saying whether the program took the link it offered (added it, opened it
// in the window, or refreshed a waiting download's link) and carrying the
// catch rules the extension applies next. The pipe writes it out. Plain data.

#include <cstdint>

#include "settings/catch_rules.h"

namespace velmora {

struct Caught {
  std::uint32_t id = 0;  // the request's id
  bool taken = false;
  CatchRules catch_rules;
  friend bool operator==(const Caught&, const Caught&) = default;
};

// The reply to request `id`, with a copy of the rules.
inline Caught build_caught_reply(std::uint32_t id, const CatchRules& rules, bool taken) {
  return Caught{id, taken, rules};
}

}  // namespace velmora
