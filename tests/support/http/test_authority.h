#pragma once
// A certificate authority made for one test, with the certificate it issued to the loopback
// server (127.0.0.1, 127.0.0.2 and localhost). Made with the openssl program into a folder
// of its own, removed with the object. The constructor throws std::runtime_error when the
// files can't be made.

#include <filesystem>

#include "support/http/loopback_server.h"
#include "support/temp_folder.h"

namespace velmora::test {

class TestAuthority {
 public:
  TestAuthority();

  // The authority's own certificate: what a client that trusts it is given.
  const std::filesystem::path& ca_file() const { return ca_file_; }
  // What the server presents.
  const ServerCertificate& server() const { return server_; }

 private:
  TempFolder dir_;
  std::filesystem::path ca_file_;
  ServerCertificate server_;
};

}  // namespace velmora::test
