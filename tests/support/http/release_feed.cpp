/*
 * Runs an HTTPS server as a child process and talks to it through files in one shared folder.
 * Setting an answer writes a body file and then the whole route table; the requests are read back
 * from a log in the same folder. The archive functions stand apart: they list their entries in
 * JSON, have a Python script pack them in a temporary folder, and return the bytes.
 */
#include "support/http/release_feed.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "core/json/parser.h"
#include "core/json/writer.h"
#include "support/http/loopback_server.h"

namespace velmora::test {
namespace {

// Gives an empty string when the file can't be opened, so requests() returns none while there is
// no log.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inner block closes the stream, so the bytes are written out before the rename. The rename
// replaces the old file in one step, so a reader opening `path` gets the whole old text or the
// whole new one.
void write_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

TestReleaseFeed::TestReleaseFeed() {
  port_ = start_script_server("release_feed.py", {"--folder", dir_.path().string()}, dir_.path(),
                              process_);
}

std::string TestReleaseFeed::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TestReleaseFeed::serve(std::string_view path, std::string_view body, FeedAnswer answer) {
  // Each call takes a new name (body1, body2), so serving a path again leaves its earlier body
  // file untouched. The body is written before the routes that name it.
  const std::string body_name = "body" + std::to_string(++bodies_);
  write_file(dir_.path() / body_name, body);
  json::Writer route;
  route.begin_object().field("body", body_name).field("status", answer.status);
  route.field("delay_ms", static_cast<std::uint64_t>(answer.delay.count()));
  if (answer.cut_at) route.field("cut_at", static_cast<std::uint64_t>(*answer.cut_at));
  routes_.insert_or_assign(std::string(path), route.end_object().take());

  std::string routes = "{";
  for (const auto& [route_path, text] : routes_) {
    // The writer quotes and escapes the path as a JSON key; the route's text is finished JSON and
    // goes in as it is.
    json::Writer key;
    key.value(route_path);
    if (routes.size() > 1) routes += ',';
    routes += key.take() + ':' + text;
  }
  write_file(dir_.path() / "routes.json", routes + '}');
}

std::vector<FeedRequest> TestReleaseFeed::requests() const {
  std::vector<FeedRequest> found;
  std::istringstream lines(read_file(dir_.path() / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    auto entry = json::parse(line);
    if (!entry) throw std::runtime_error("unreadable request record: " + line);
    // A record must hold a path; `accept` stays empty when it is missing or not a string.
    FeedRequest request{entry->find("path")->as_string(), std::nullopt};
    if (const json::Value* accept = entry->find("accept"); accept && accept->is_string()) {
      request.accept = accept->as_string();
    }
    found.push_back(std::move(request));
  }
  return found;
}

namespace {

std::string make_archive(const std::vector<ZipEntry>& entries, std::string_view out_name) {
  TempFolder folder;
  json::Writer list;
  list.begin_array();
  for (const ZipEntry& entry : entries) {
    list.begin_object().field("name", entry.name);
    // A link wins over a file, and a file over text; a link entry carries no mode.
    if (entry.link) {
      list.field("link", *entry.link);
    } else if (entry.file) {
      list.field("file", entry.file->string()).field("mode", entry.mode);
    } else {
      list.field("text", entry.text).field("mode", entry.mode);
    }
    list.end_object();
  }
  list.end_array();
  write_file(folder.path() / "entries.json", list.take());
  Command command;
  command.program = "/usr/bin/python3";
  // The name's ending is all that tells the script which kind of archive to make.
  const std::filesystem::path out = folder.path() / out_name;
  command.args = {VELMORA_HTTP_SUPPORT_DIR "/make_zip.py", out.string(),
                  (folder.path() / "entries.json").string()};
  auto result = run_process(command);
  if (!result || !result->status.success()) throw std::runtime_error("make_zip.py failed");
  return read_file(out);
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
  return make_archive(entries, "out.zip");
}

std::string make_tar_gz(const std::vector<ZipEntry>& entries) {
  return make_archive(entries, "out.tar.gz");
}

}  // namespace velmora::test
