// The settings file the user loads: any bytes, read through the file reader's own checks
// (size, UTF-8, a settings record).
#include "fuzz/fuzz_input.h"
#include "settings/settings_file.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::fuzz::MemoryFile file(velmora::fuzz::as_text(data, size));
  auto settings = velmora::read_settings_file(file.path());
  if (!settings) require(!settings.error().empty(), "a refused file gets a sentence");
  return 0;
}
