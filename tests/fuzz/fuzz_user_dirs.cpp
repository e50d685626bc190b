// A user-dirs.dirs file as the desktop writes it (or anyone edits it): the Downloads folder it
// names is an absolute path inside or outside the home, never a relative one.
#include "fuzz/fuzz_input.h"
#include "platform/folders.h"

using velmora::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path home = "/home/ann";
  auto folder = velmora::parse_user_dirs_download(velmora::fuzz::as_text(data, size), home);
  if (!folder) return 0;
  require(folder->is_absolute(), "the Downloads folder is an absolute path");
  require(folder->string().find('\0') == std::string::npos, "a path holds no NUL");
  return 0;
}
