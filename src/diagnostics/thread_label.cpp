/*
 * Compares the calling thread's kernel name with the one read during static initialisation, so a
 * thread deliberately given that same name is also labelled "unnamed". The main thread is
 * recognised by its thread id equalling the process id, whatever its name.
 */
#include "diagnostics/thread_label.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "core/unicode.h"

namespace velmora {
namespace {

using Name = std::array<char, thread_label_storage>;

Name read_own_name() noexcept {
  Name name{};
  if (::prctl(PR_GET_NAME, name.data(), 0, 0, 0) != 0) name[0] = '\0';
  name.back() = '\0';
  return name;
}

// Read while the program loads, on its main thread: the name every thread starts with.
const Name inherited_name = read_own_name();

}  // namespace

std::string_view current_thread_label(std::span<char, thread_label_storage> storage) noexcept {
  if (::gettid() == ::getpid()) return "main";
  const Name own = read_own_name();
  if (own[0] == '\0' || std::strcmp(own.data(), inherited_name.data()) == 0) return "unnamed";
  // `own` ends with this call, so the returned view has to point into the caller's storage.
  std::memcpy(storage.data(), own.data(), own.size());
  const std::string_view name(storage.data());
  const std::string_view valid = name.substr(0, unicode::utf8_valid_up_to(name));
  return valid.empty() ? "unnamed" : valid;
}

}  // namespace velmora
