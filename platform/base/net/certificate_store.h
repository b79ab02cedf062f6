// The certificate authorities HTTPS connections are checked against: the system's, read once
// per process, and the system's plus one extra authority file, read once per file. Every
// client and transfer that names the same file shares one store.
//
//   common::Result<platform::AuthorityStore> store = platform::authorityStore(caFile);
//   if (store) SSL_CTX_set1_cert_store(ctx, store->get());   // else: store.error() names the file
#pragma once

#include "common/result.h"

#include <cstdint>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace platform {

using AuthorityStore = std::shared_ptr<X509_STORE>;

// caFile empty: the system's authorities. The reason, naming the file, when caFile cannot be
// read or holds no certificate. A file replaced at the same path is read again.
common::Result<AuthorityStore> authorityStore(const std::string& caFile);

// Far above a system's whole bundle of authorities (some 200 KB).
inline constexpr std::uint64_t MAX_AUTHORITY_FILE_BYTES = 16 << 20;

// The extra authority file alone, without the system's: a regular file that holds a
// certificate. A start checks a file the user named before any request needs it.
[[nodiscard]] common::Status checkAuthorityFile(const std::string& caFile);

} // namespace platform
