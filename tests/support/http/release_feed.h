#pragma once
// The loopback HTTPS release feed (release_feed.py) for the tests of the yt-dlp self-update: a
// server on 127.0.0.1 with a certificate made at start by its own certificate authority, whose
// certificate (ca_file()) a test client is told to trust through the HTTP client's test setting.
// A test names what each path answers (a release record, an archive, a status, a slow or cut
// answer) and reads back the requests it got. Also here: zip archives made for the tests
// and tar.gz archives (make_zip.py), "../" names and links included. Objects are for one test
// thread; constructors throw std::runtime_error when the server won't start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process.h"
#include "support/temp_folder.h"

namespace velmora::test {

struct FeedAnswer {
  int status = 200;
  std::chrono::milliseconds delay{0};
  std::optional<std::size_t> cut_at{};  // send only this many bytes of the body, then drop
};

struct FeedRequest {
  std::string path;
  std::optional<std::string> accept;
};

// One entry of a test archive: a file with its text (or the bytes of `file`) and mode, or a link
// to `link`.
struct ZipEntry {
  std::string name{};
  std::string text{};
  unsigned mode = 0644;
  std::optional<std::string> link{};
  std::optional<std::filesystem::path> file{};
};

class TestReleaseFeed {
 public:
  TestReleaseFeed();

  // "https://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path) const;
  std::string latest_release_url() const { return url("/repos/yt-dlp/releases/latest"); }
  std::string download_prefix() const { return url("/releases/download/"); }
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }

  // From now on `path` answers `body` as `answer` says.
  void serve(std::string_view path, std::string_view body, FeedAnswer answer = {});

  std::vector<FeedRequest> requests() const;

 private:
  test::TempFolder dir_;
  std::optional<Process> process_;
  std::uint16_t port_ = 0;
  std::map<std::string, std::string> routes_;  // path -> its route's JSON
  int bodies_ = 0;
};

// The bytes of a zip archive holding `entries` in order.
std::string make_zip(const std::vector<ZipEntry>& entries);
// The same as a gzip'd tar archive.
std::string make_tar_gz(const std::vector<ZipEntry>& entries);

}  // namespace velmora::test
