// The update feed's `latest.json` and the package signature it carries.
#include "app/update_manifest.h"
#include "fuzz/fuzz_input.h"
#include "system/minisign.h"

using velmora::fuzz::require;

// Runs the same bytes through two readers, first as a whole manifest and then as a bare signature;
// each refusal must carry a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = velmora::fuzz::as_text(data, size);
  auto manifest = velmora::read_update_manifest(text);
  if (!manifest) {
    require(!manifest.error().empty(), "a refused manifest says why");
  } else {
    auto entry = manifest->package_for(velmora::update_platform_key());
    if (!entry) require(!entry.error().empty(), "a missing package says why");
    if (entry) (void)velmora::read_minisign_signature(entry->signature);
  }
  // Reached even when the manifest was refused, so the signature reader gets raw input with no
  // valid manifest around it.
  auto signature = velmora::read_minisign_signature(text);
  if (!signature) require(!signature.error().empty(), "a refused signature says why");
  return 0;
}
