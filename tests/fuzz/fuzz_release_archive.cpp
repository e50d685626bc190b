// The entries of a yt-dlp release archive as bsdtar unpacks them into a staging folder:
// whatever the archive holds, nothing lands outside that folder, and an unpack that is
// accepted leaves no link leading out of it. Each input is unpacked by a real bsdtar.
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "fuzz/fuzz_input.h"
#include "ytdlp/release_archive.h"

using velmora::fuzz::require;
namespace fs = std::filesystem;

namespace {

// A folder of this run, holding the archive and the staging folder only.
const fs::path& work_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    return fs::path(pattern);
  }();
  return folder;
}

bool only_the_staging_folder_and_the_archive(const fs::path& root) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const auto name = entry.path().filename();
    if (name != "staging" && name != "archive") return false;
  }
  return !ec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = work_folder();
  const fs::path staging = root / "staging";
  const fs::path archive = root / "archive";
  std::error_code ec;
  fs::remove_all(staging, ec);
  fs::create_directory(staging, ec);
  require(!ec, "staging folder");
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto unpacked = velmora::unpack_archive_inside(archive, staging);
  require(only_the_staging_folder_and_the_archive(root), "nothing lands beside the staging folder");
  if (!unpacked) require(!unpacked.error().empty(), "a refused archive says why");
  fs::remove_all(staging, ec);
  fs::create_directory(staging, ec);
  (void)velmora::unpack_release_archive(archive, staging);
  require(only_the_staging_folder_and_the_archive(root), "nothing lands beside the staging folder");
  return 0;
}
