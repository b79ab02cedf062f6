#include "platform/base/net/certificate_store.h"

#include "platform/base/net/openssl_library.h"
#include "platform/base/storage/named_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace detail {

const OpenSslLibrary& ssl() {
    // Called only once open() has succeeded (see authorityStore and checkAuthorityFile).
    std::string error;
    return *OpenSslLibrary::open(error);
}

struct StoreFree {
    void operator()(X509_STORE* s) const { ssl().X509_STORE_free(s); }
};

// The system's store, and its certificates for stores that add one authority to them.
struct SystemAuthorities {
    AuthorityStore store;
    // Each entry holds a reference of its own, taken with X509_up_ref and given back in the
    // destructor.
    std::vector<X509*> certificates;

    SystemAuthorities() {
        X509_STORE* s = ssl().X509_STORE_new();
        if (!s) return;
        store = AuthorityStore(s, StoreFree{});
        // Parsing the system bundle is the slow part (about 13 ms); it happens here only.
        if (ssl().X509_STORE_set_default_paths(s) != 1) return;
        const auto* objects =
            reinterpret_cast<const OPENSSL_STACK*>(ssl().X509_STORE_get0_objects(s));
        for (int i = 0; i < ssl().OPENSSL_sk_num(objects); ++i) {
            X509* c = ssl().X509_OBJECT_get0_X509(
                static_cast<const X509_OBJECT*>(ssl().OPENSSL_sk_value(objects, i)));
            if (c && ssl().X509_up_ref(c) == 1) certificates.push_back(c);
        }
    }
    ~SystemAuthorities() {
        for (X509* c : certificates)
            ssl().X509_free(c);
    }
    SystemAuthorities(const SystemAuthorities&) = delete;
    SystemAuthorities& operator=(const SystemAuthorities&) = delete;

    // The system's certificates and directory, plus the file's authorities; OpenSSL's reason
    // when the file gives none.
    common::Result<AuthorityStore> with(const std::string& caFile) const {
        X509_STORE* s = ssl().X509_STORE_new();
        if (!s) return common::fail("cannot make a certificate store");
        AuthorityStore out(s, StoreFree{});
        if (X509_LOOKUP* dir = ssl().X509_STORE_add_lookup(s, ssl().X509_LOOKUP_hash_dir()))
            ssl().X509_LOOKUP_ctrl(dir, X509_L_ADD_DIR, nullptr, X509_FILETYPE_DEFAULT, nullptr);
        for (X509* c : certificates)
            ssl().X509_STORE_add_cert(s, c);
        ssl().ERR_clear_error();
        if (ssl().X509_STORE_load_file(s, caFile.c_str()) != 1) {
            char reason[256] = "no certificate in it";
            if (unsigned long code = ssl().ERR_get_error())
                ssl().ERR_error_string_n(code, reason, sizeof reason);
            ssl().ERR_clear_error();
            return common::fail(reason, common::ErrorKind::Invalid);
        }
        return out;
    }
};

const SystemAuthorities& systemAuthorities() {
    static const SystemAuthorities system;
    return system;
}

std::string unreadable(const std::string& caFile) {
    return "cannot read the certificate authority " + shownPath(caFile);
}

// A file is the same file while its device, inode, size and change time are.
common::Result<std::string> fileIdentity(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return common::failErrno(unreadable(path));
    return path + '\n' + std::to_string(st.st_dev) + ':' + std::to_string(st.st_ino) + ':' +
           std::to_string(st.st_size) + ':' + std::to_string(st.st_mtim.tv_sec) + '.' +
           std::to_string(st.st_mtim.tv_nsec) + ':' + std::to_string(st.st_ctim.tv_sec) + '.' +
           std::to_string(st.st_ctim.tv_nsec);
}

} // namespace detail

common::Result<AuthorityStore> authorityStore(const std::string& caFile) {
    static std::mutex mutex;
    static std::map<std::string, AuthorityStore> byFile;
    std::lock_guard lock(mutex);
    if (std::string error; !OpenSslLibrary::open(error)) return common::fail(error);
    const detail::SystemAuthorities& system = detail::systemAuthorities();
    if (caFile.empty()) {
        if (!system.store) return common::fail("cannot make a certificate store");
        return system.store;
    }
    const common::Result<std::string> identity = detail::fileIdentity(caFile);
    if (!identity) return identity.failure();
    if (auto it = byFile.find(*identity); it != byFile.end()) return it->second;
    common::Result<AuthorityStore> store = system.with(caFile);
    if (!store)
        return common::fail(detail::unreadable(caFile) + ": " + store.error(), store.kind());
    byFile.emplace(*identity, *store);
    return store;
}

common::Status checkAuthorityFile(const std::string& caFile) {
    const std::string what = "cannot read the certificate authority " + shownPath(caFile);
    std::string error;
    const OpenSslLibrary* ssl = OpenSslLibrary::open(error);
    if (!ssl) return common::fail(what + ": " + error);
    // A FIFO without a writer is refused rather than waited on, and a file far larger than a
    // system's whole bundle of authorities is not read through.
    auto opened = openNamedFile(caFile, MAX_AUTHORITY_FILE_BYTES, "the certificate authority");
    if (!opened) return opened.failure();
    const int fd = ::dup(opened->get());
    if (fd < 0) return common::failErrno(what);
    FILE* file = ::fdopen(fd, "r");
    if (!file) {
        ::close(fd);
        return common::failErrno(what);
    }
    X509* certificate = ssl->PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        return common::fail(what + ": it holds no certificate", common::ErrorKind::Invalid);
    ssl->X509_free(certificate);
    return {};
}

} // namespace platform
