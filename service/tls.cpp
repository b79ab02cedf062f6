/*
 * Makes a local certificate authority and a server certificate signed by it, stores them with
 * their keys as PEM files, and builds the server's TLS context from the server pair.
 * ensureCertificates() has to come first, since serverContext() only loads the files whose paths
 * it is given. Inside, fillCert() fills and signs the authority before the server certificate, and
 * writePem() stores one key or certificate at a time. Failures come back as text, in the error
 * field or in the Result.
 */
#include "service/tls.h"

#include <cstdio>
#include <filesystem>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

namespace service {

namespace detail {

// Owns a fresh P-256 key; p is null if it could not be made, so test it before use. Do not copy
// one, or both copies would free the same key. The same holds for Cert.
struct Key {
    EVP_PKEY* p = EVP_EC_gen("P-256");
    ~Key() { EVP_PKEY_free(p); }
};
struct Cert {
    X509* p = X509_new();
    ~Cert() { X509_free(p); }
};

bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    // X509_add_ext stores a copy, so ext is freed here whether or not it was added.
    bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes a self-signed authority, any other a server certificate signed with
// issuerKey. Once ok turns false, the later steps are skipped.
bool fillCert(X509* cert, EVP_PKEY* key, const char* commonName, X509* issuer,
              EVP_PKEY* issuerKey) {
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) return false;
    // Keeps the serial within 16 bytes: DER integers are signed, so a first byte such as 0xFF
    // would need a zero byte before it, while 0x7F does not.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Versions count from 0, so 2 means X.509 v3, which extensions need.
    ok = ok && X509_set_version(cert, 2) == 1;
    // Starting an hour in the past lets a client whose clock is slightly behind accept a new
    // certificate.
    ok = ok && X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    ok = ok && X509_gmtime_adj(X509_getm_notAfter(cert), 3650L * 24 * 3600);
    ok = ok && X509_set_pubkey(cert, key) == 1;
    X509_NAME* name = X509_get_subject_name(cert);
    ok = ok && X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>("Velmora local"),
                                          -1, -1, 0);
    ok = ok &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                    reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : cert;
    // The subject must be complete by now, as a self-signed certificate copies its own.
    ok = ok && X509_set_issuer_name(cert, X509_get_subject_name(signer)) == 1;
    if (!issuer) {
        ok = ok && addExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && addExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && addExtension(cert, cert, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && addExtension(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && addExtension(cert, issuer, NID_key_usage, "critical,digitalSignature");
        ok = ok && addExtension(cert, issuer, NID_ext_key_usage, "serverAuth");
        ok = ok && addExtension(cert, issuer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // Taken from the issuer's key identifier, so the authority must be filled before this
        // certificate.
        ok = ok && addExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
    }
    // Signing comes last, because the signature covers the fields and extensions set above.
    return ok && X509_sign(cert, issuerKey, EVP_sha256()) > 0;
}

bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    // Keys are made owner-only before anything is written into them.
    mode_t old = umask(key ? 077 : 022);
    FILE* f = std::fopen(path.c_str(), "w");
    umask(old);
    if (!f) return false;
    bool ok = cert ? PEM_write_X509(f, cert) == 1
                   : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose() stands first so that the file is closed even when ok is false; it also reports data
    // that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

} // namespace detail

CertificateFiles ensureCertificates(const std::string& dir) {
    namespace fs = std::filesystem;
    CertificateFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server-key.pem", {}};
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::exists(files.caFile) && fs::exists(files.certFile) && fs::exists(files.keyFile))
        return files;
    detail::Key caKey, serverKey;
    detail::Cert ca, server;
    if (!caKey.p || !serverKey.p || !ca.p || !server.p ||
        !detail::fillCert(ca.p, caKey.p, "Velmora local authority", nullptr, caKey.p) ||
        !detail::fillCert(server.p, serverKey.p, "127.0.0.1", ca.p, caKey.p)) {
        files.error = "cannot make the certificates";
        return files;
    }
    // Set before the first write, so it is true even if a write then fails.
    files.made = true;
    if (!detail::writePem(dir + "/ca-key.pem", nullptr, caKey.p) ||
        !detail::writePem(files.keyFile, nullptr, serverKey.p) ||
        !detail::writePem(files.certFile, server.p, nullptr) ||
        !detail::writePem(files.caFile, ca.p, nullptr))
        files.error = "cannot write the certificates into " + dir;
    return files;
}

common::Result<TlsContext> serverContext(const CertificateFiles& files) {
    TlsContext ctx(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    if (!ctx) return common::fail("cannot make a TLS context");
    SSL_CTX_set_options(ctx.get(),
                        SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_1_VERSION);
    // Idle connections may be many: their TLS buffers are given back while they wait.
    SSL_CTX_set_mode(ctx.get(), SSL_MODE_RELEASE_BUFFERS);
    ERR_clear_error();
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), files.certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), files.keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1)
        return common::fail("cannot load the certificate " + files.certFile + " with the key " +
                            files.keyFile);
    return ctx;
}

} // namespace service
