/*
 * Makes a short-lived certificate authority and a server certificate signed by it, in three
 * openssl runs. The order matters: the authority's key and certificate come first, then the
 * server's key and signing request, and the last run signs that request with the authority's key.
 * A run that fails ends the construction with an exception.
 */
#include "support/http/test_authority.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/process.h"

namespace velmora::test {
namespace {

void openssl(std::vector<std::string> args) {
  Command command{.program = "openssl",
                  .args = std::move(args),
                  .env = {},
                  .out = OutputSink::discard(),
                  .err = OutputSink::capture()};
  auto result = run_process(command, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  // Without a result the message is the error's own; after a failing exit it is what openssl wrote
  // to stderr.
  if (!result || !result->status.success()) {
    throw std::runtime_error("openssl couldn't make the test certificates: " +
                             (result ? result->err : result.error().message()));
  }
}

// "req" arguments that make a new P-256 key, unencrypted, at `key`.
std::vector<std::string> request_with_new_key(const std::filesystem::path& key) {
  return {"req",    "-newkey", "ec",        "-pkeyopt", "ec_paramgen_curve:P-256",
          "-nodes", "-keyout", key.string()};
}

}  // namespace

// dir_ is declared before the other members, so its folder is ready when these paths are built
// from it.
TestAuthority::TestAuthority()
    : ca_file_(dir_ / "ca.pem"), server_{dir_ / "server.pem", dir_ / "server.key"} {
  const std::filesystem::path ca_key = dir_ / "ca.key";
  const std::string request = (dir_ / "server.csr").string();
  const std::string extensions = (dir_ / "server.ext").string();
  // The temporary stream closes at the end of this statement, so the file is complete when openssl
  // reads it below. A client that connects by address checks it against the IP entries here.
  std::ofstream(extensions) << "basicConstraints=CA:FALSE\n"
                               "extendedKeyUsage=serverAuth\n"
                               "subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost\n";

  std::vector<std::string> ca = request_with_new_key(ca_key);
  // -x509 makes a self-signed certificate; the server's command below lacks it and so gives a
  // signing request.
  ca.insert(ca.end(), {"-x509", "-days", "2", "-subj", "/CN=Velmora test authority", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext",
                       "keyUsage=critical,keyCertSign", "-out", ca_file_.string()});
  openssl(std::move(ca));

  std::vector<std::string> server = request_with_new_key(server_.key);
  server.insert(server.end(), {"-subj", "/CN=127.0.0.1", "-out", request});
  openssl(std::move(server));
  // The extensions are added here, at signing, since the request was made without them.
  openssl({"x509", "-req", "-in", request, "-CA", ca_file_.string(), "-CAkey", ca_key.string(),
           "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out",
           server_.certificate.string()});
}

}  // namespace velmora::test
