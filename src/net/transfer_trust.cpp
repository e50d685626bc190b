/*
 * Builds one certificate store per TransferTrust and hands it to the TLS contexts libcurl makes
 * for handles that went through apply_to. apply_to only registers the callback; the reading
 * happens in store_for, reached first by either prepare or install. Each handle keeps a raw
 * pointer to the object, so the object must outlive the handle's transfers.
 */
#include "net/transfer_trust.h"

#include <openssl/ssl.h>

namespace velmora::net_detail {
namespace {

// The string stays libcurl's own and is not freed; null also covers a libcurl that doesn't know
// the query.
const char* built_in_path(CURL* easy, CURLINFO what) {
  char* path = nullptr;
  return curl_easy_getinfo(easy, what, &path) == CURLE_OK ? path : nullptr;
}

// What libcurl itself would read: the given file, or its built-in bundle and folder, with
// the same checking flags it sets on its own store.
X509_STORE* read_store(const std::string& ca_file, CURL* easy) {
  X509_STORE* store = X509_STORE_new();
  if (store == nullptr) return nullptr;
  bool read = false;
  if (!ca_file.empty()) {
    read = X509_STORE_load_file(store, ca_file.c_str()) == 1;
  } else {
    const char* bundle = built_in_path(easy, CURLINFO_CAINFO);
    const char* folder = built_in_path(easy, CURLINFO_CAPATH);
    // Either source is enough, so a system with a bundle but no folder still gets a store.
    if (bundle != nullptr && X509_STORE_load_file(store, bundle) == 1) read = true;
    if (folder != nullptr && X509_STORE_load_path(store, folder) == 1) read = true;
  }
  if (!read) {
    X509_STORE_free(store);
    return nullptr;
  }
  X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
  return store;
}

}  // namespace

TransferTrust::TransferTrust(std::string ca_file) : ca_file_(std::move(ca_file)) {}

TransferTrust::~TransferTrust() {
  X509_STORE_free(store_);
}

bool TransferTrust::apply_to(CURL* easy) {
  return curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &TransferTrust::install) == CURLE_OK &&
         curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this) == CURLE_OK;
}

X509_STORE* TransferTrust::store_for(CURL* easy) {
  // Concurrent callers wait for the first one. A failed read leaves null and is not tried again.
  std::call_once(loaded_, [&] { store_ = read_store(ca_file_, easy); });
  return store_;
}

CURLcode TransferTrust::install(CURL* easy, void* ssl_ctx, void* self) {
  X509_STORE* store = static_cast<TransferTrust*>(self)->store_for(easy);
  // Fails the connection instead of letting it go on without the shared certificates.
  if (store == nullptr) return CURLE_SSL_CACERT_BADFILE;
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store);  // takes a reference
  return CURLE_OK;
}

}  // namespace velmora::net_detail
