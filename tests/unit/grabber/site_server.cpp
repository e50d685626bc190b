/*
 * Puts a test's routes into a JSON file, starts the Python server on it and learns the port from a
 * second file that the server writes. The constructor returns only once the port is known, so
 * url() and requests() can be used right away. requests() asks the running server for its record
 * over HTTP, so the child must still be alive then.
 */
#include "site_server.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "core/json/parser.h"
#include "core/json/writer.h"
#include "net/http_client.h"
#include "support/http/request_address.h"

namespace velmora::test {

// Found by the JSON writer through argument-dependent lookup, so not in the unnamed namespace.
void write_json(json::Writer& w, const SiteRoute& route) {
  // host, size and location are left out when unset, whereas `type` is written in either case.
  w.begin_object().field("path", route.path).field("status", route.status);
  w.field("type", route.type).field("body", route.body).field("chunked", route.chunked);
  if (route.host) w.field("host", *route.host);
  if (route.size) w.field("size", *route.size);
  if (route.location) w.field("location", *route.location);
  w.field("delay", route.delay).field("body_delay", route.body_delay).end_object();
}

namespace {

using namespace std::chrono_literals;

// A file that can't be opened gives an empty string, which the caller's JSON parse then rejects.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

SiteServer::SiteServer(const std::vector<SiteRoute>& routes) {
  json::Writer site;
  site.begin_object().field("routes", routes).end_object();
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the child starts.
  std::ofstream(dir_ / "site.json") << site.text();

  const auto port_file = dir_ / "port.json";
  Command command;
  command.program = "/usr/bin/python3";
  command.args = {VELMORA_GRABBER_TEST_DIR "/site_server.py", "--site",
                  (dir_ / "site.json").string(), "--port-file", port_file.string()};
  auto started = Process::start(command);
  if (!started)
    throw std::runtime_error("can't start the site server: " + started.error().message());
  process_ = std::move(*started);

  const auto give_up = std::chrono::steady_clock::now() + 10s;
  while (!std::filesystem::exists(port_file)) {
    // The deadline passed to wait() is the present moment, so this only checks whether the child
    // has ended; a server that fails at once is reported without waiting out the 10 s.
    if (std::chrono::steady_clock::now() > give_up ||
        process_->wait(std::chrono::steady_clock::now())) {
      throw std::runtime_error("the site server didn't start");
    }
    std::this_thread::sleep_for(5ms);
  }
  auto parsed = json::parse(read_file(port_file));
  if (!parsed || !parsed->is_object() || parsed->find("port") == nullptr) {
    throw std::runtime_error("the site server wrote no port");
  }
  port_ = static_cast<std::uint16_t>(parsed->find("port")->as_number().u64());
}

std::string SiteServer::url(std::string_view target, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(target);
}

std::vector<SiteRequest> SiteServer::requests() const {
  HttpClientOptions options;
  options.direct = true;
  auto response =
      build_http_client(std::move(options)).send({.url = test::request_address(url("/_requests"))});
  std::string text;
  std::string chunk;
  // A read error ends the loop just as the end of the body does. After a failed request `text`
  // stays empty, and empty or cut-off text fails to parse below, so both cases throw.
  while (response && response->read_chunk(chunk).value_or(false))
    text += chunk;
  auto parsed = json::parse(text);
  if (!parsed || !parsed->is_array()) throw std::runtime_error("unreadable request list");
  std::vector<SiteRequest> requests;
  for (const json::Value& entry : parsed->as_array()) {
    requests.push_back({entry.find("host")->as_string(), entry.find("target")->as_string()});
  }
  return requests;
}

}  // namespace velmora::test
