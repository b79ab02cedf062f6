// The service's own certificate authority and server certificate, made with OpenSSL on first
// start and reused afterwards: DIR/ca.pem (for the app's --ca-file), DIR/ca-key.pem,
// DIR/server.pem and DIR/server-key.pem (keys owner-only). The server certificate names
// 127.0.0.1 and localhost. serverContext() loads them into the TLS context the front serves
// with.
//   auto files = service::ensureCertificates("/tmp/state");
//   auto ctx = service::serverContext(files);   // ctx->get() for SSL_new
#pragma once

#include "common/result.h"

#include <openssl/ssl.h>

#include <memory>
#include <optional>
#include <string>

namespace service {

struct CertificateFiles {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
    std::string error; // set when the files could not be made
    bool made = false; // this call wrote (or began to write) them
};

[[nodiscard]] CertificateFiles ensureCertificates(const std::string& dir);

using TlsContext = std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)>;

[[nodiscard]] common::Result<TlsContext> serverContext(const CertificateFiles& files);

} // namespace service
