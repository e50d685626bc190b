#pragma once
// The machine identifier every problem report carries: 32 lower-case hexadecimal characters,
// the first half of the SHA-256 digest of a salt followed by the computer's raw machine id
// (machine_id_source.h). It is the same on every run on one computer and cannot be turned back
// into the raw id, which never leaves the computer; the salt is a value of the program's
// configuration, not a secret, so that the identifier means nothing outside this program.
// Computed once at start-up and kept; pure apart from the source's read; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine_id_source.h"

namespace velmora {

inline constexpr std::size_t machine_id_length = 32;

// A computer whose raw id can't be read is hashed from the empty id: still stable, though
// shared by all such computers.
std::string derive_machine_id(std::optional<std::string_view> raw_id, std::string_view salt);
std::string machine_id(const MachineIdSource& source, std::string_view salt);

}  // namespace velmora
