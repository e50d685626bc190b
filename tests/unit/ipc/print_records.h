/*
 * GoogleTest finds these PrintTo overloads by argument-dependent lookup, so they have to sit in
 * the namespace of the records they print. Whole messages go straight through the wire writers,
 * while an option or entry is first wrapped in an otherwise empty Formats.
 */
#pragma once
// Pipe records in test failures as their JSON text instead of their bytes.

#include <ostream>
#include <type_traits>

#include "ipc/wire/from_app.h"
#include "ipc/wire/to_app.h"

namespace velmora::ipc {

template <class Record>
requires(std::is_constructible_v<FromApp, Record> ||
         std::is_constructible_v<ToApp, Record>) void PrintTo(const Record& record,
                                                              std::ostream* out) {
  if constexpr (std::is_constructible_v<FromApp, Record>) {
    *out << write_from_app(FromApp(record));
  } else {
    *out << write_to_app(ToApp(record));
  }
}

inline void PrintTo(const FormatOption& option, std::ostream* out) {
  *out << write_from_app(Formats{0, "", "", "", std::nullopt, {option}, {}});
}

inline void PrintTo(const Entry& entry, std::ostream* out) {
  *out << write_from_app(Formats{0, "", "", "", std::nullopt, {}, {entry}});
}

}  // namespace velmora::ipc
