#include "platform/base/net/certificate_store.h"

#include "platform/base/storage/named_file.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <map>
#include <mutex>
#include <vector>

namespace platform {

namespace detail {

struct StoreFree {
    void operator()(X509_STORE* s) const { X509_STORE_free(s); }
};

// The system's store, and its certificates for stores that add one authority to them.
struct SystemAuthorities {
    AuthorityStore store;
    std::vector<X509*> certificates;

    SystemAuthorities() {
        X509_STORE* s = X509_STORE_new();
        if (!s) return;
        store = AuthorityStore(s, StoreFree{});
        // Parsing the system bundle is the slow part (about 13 ms); it happens here only.
        if (X509_STORE_set_default_paths(s) != 1) return;
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(s);
        for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i) {
            X509* c = X509_OBJECT_get0_X509(sk_X509_OBJECT_value(objects, i));
            if (c && X509_up_ref(c) == 1) certificates.push_back(c);
        }
    }
    ~SystemAuthorities() {
        for (X509* c : certificates)
            X509_free(c);
    }
    SystemAuthorities(const SystemAuthorities&) = delete;
    SystemAuthorities& operator=(const SystemAuthorities&) = delete;

    // The system's certificates and directory, plus the file's authorities; OpenSSL's reason
    // when the file gives none.
    common::Result<AuthorityStore> with(const std::string& caFile) const {
        X509_STORE* s = X509_STORE_new();
        if (!s) return common::fail("cannot make a certificate store");
        AuthorityStore out(s, StoreFree{});
        if (X509_LOOKUP* dir = X509_STORE_add_lookup(s, X509_LOOKUP_hash_dir()))
            X509_LOOKUP_add_dir(dir, nullptr, X509_FILETYPE_DEFAULT);
        for (X509* c : certificates)
            X509_STORE_add_cert(s, c);
        ERR_clear_error();
        if (X509_STORE_load_file(s, caFile.c_str()) != 1) {
            char reason[256] = "no certificate in it";
            if (unsigned long code = ERR_get_error())
                ERR_error_string_n(code, reason, sizeof reason);
            ERR_clear_error();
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
    X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    if (!certificate)
        return common::fail(what + ": it holds no certificate", common::ErrorKind::Invalid);
    X509_free(certificate);
    return {};
}

} // namespace platform
