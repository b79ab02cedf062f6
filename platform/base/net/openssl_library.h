// OpenSSL's functions that the certificate store and the TLS set-up use, opened when the first
// request needs them rather than at start (libcurl links the same library, so both share one
// copy): a run draws its first frame before libssl and libcrypto are loaded and relocated.
// The library is opened once per process and stays.
//
//   std::string error;
//   if (const platform::OpenSslLibrary* ssl = platform::OpenSslLibrary::open(error))
//       X509_STORE* s = ssl->X509_STORE_new();
#pragma once

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

namespace platform {

#define VELMORA_OPENSSL_FUNCTIONS(X)                                                               \
    X(ERR_clear_error)                                                                             \
    X(ERR_error_string_n)                                                                          \
    X(ERR_get_error)                                                                               \
    X(OPENSSL_sk_num)                                                                              \
    X(OPENSSL_sk_value)                                                                            \
    X(PEM_read_X509)                                                                               \
    X(SSL_CTX_set1_cert_store)                                                                     \
    X(X509_LOOKUP_ctrl)                                                                            \
    X(X509_LOOKUP_hash_dir)                                                                        \
    X(X509_OBJECT_get0_X509)                                                                       \
    X(X509_STORE_add_cert)                                                                         \
    X(X509_STORE_add_lookup)                                                                       \
    X(X509_STORE_free)                                                                             \
    X(X509_STORE_get0_objects)                                                                     \
    X(X509_STORE_load_file)                                                                        \
    X(X509_STORE_new)                                                                              \
    X(X509_STORE_set_default_paths)                                                                \
    X(X509_free)                                                                                   \
    X(X509_up_ref)

struct OpenSslLibrary {
    // The library built against; nothing, with error set ("libssl could not be loaded: ..."
    // or "libssl has no NAME"), when it or a function is missing.
    static const OpenSslLibrary* open(std::string& error);

#define VELMORA_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_OPENSSL_FUNCTIONS(VELMORA_OPENSSL_POINTER)
#undef VELMORA_OPENSSL_POINTER
};

} // namespace platform
