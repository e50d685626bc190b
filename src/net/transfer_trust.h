#pragma once
// The certificates that one client's TLS servers are checked against, read once, when its
// first TLS connection needs them, and shared by every connection of the client.
//
// libcurl keeps what it read per multi handle, and the client has one per pooled lane:
// without this every lane would read the system's bundle again (tens of milliseconds of
// work for each new connection of a 16-connection download). Checks stay on: the peer and
// its name are verified as libcurl would, only against this store. Thread-safe.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <string>

namespace velmora::net_detail {

class TransferTrust {
 public:
  // `ca_file` empty: libcurl's own default bundle and folder (the system's store).
  explicit TransferTrust(std::string ca_file);
  ~TransferTrust();
  TransferTrust(const TransferTrust&) = delete;
  TransferTrust& operator=(const TransferTrust&) = delete;

  // Points an easy handle at this store instead of its own certificate files.
  bool apply_to(CURL* easy);
  // Reads the certificates now unless they were read before, so that a TLS request doesn't
  // spend its stall time on them.
  void prepare(CURL* easy) { store_for(easy); }

 private:
  // CURLOPT_SSL_CTX_FUNCTION: gives each new TLS context the shared store.
  static CURLcode install(CURL* easy, void* ssl_ctx, void* self);
  X509_STORE* store_for(CURL* easy);

  const std::string ca_file_;
  std::once_flag loaded_;
  X509_STORE* store_ = nullptr;  // null when nothing could be read
};

}  // namespace velmora::net_detail
