// The certificate authorities HTTPS connections are checked against: the system's, read once
// per process, and the system's plus one extra authority file, read once per file. Every
// client and transfer that names the same file shares one store.
//
//   std::string error;
//   platform::AuthorityStore store = platform::authorityStore(caFile, error);
//   if (store) SSL_CTX_set1_cert_store(ctx, store.get());   // else: error names the file
#pragma once

#include "common/result.h"

#include <openssl/x509.h>

#include <memory>
#include <string>

namespace platform {

using AuthorityStore = std::shared_ptr<X509_STORE>;

// caFile empty: the system's authorities. Nothing, with error set, when caFile cannot be read
// or holds no certificate. A file replaced at the same path is read again.
AuthorityStore authorityStore(const std::string& caFile, std::string& error);

// The extra authority file alone, without the system's: a regular file that holds a
// certificate. A start checks a file the user named before any request needs it.
[[nodiscard]] common::Status checkAuthorityFile(const std::string& caFile);

} // namespace platform
