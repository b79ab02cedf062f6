#include "platform/base/net/openssl_library.h"

#include "platform/base/dynamic_library.h"

namespace platform {

namespace detail {

struct OpenedSsl {
    // libcrypto's functions are found through libssl, which links it.
    DynamicLibrary library{VELMORA_LIBSSL_SONAME, "libssl"};
    OpenSslLibrary functions;
    std::string error;

    OpenedSsl() {
#define VELMORA_OPENSSL_BIND(fn) library.bind(functions.fn, #fn);
        VELMORA_OPENSSL_FUNCTIONS(VELMORA_OPENSSL_BIND)
#undef VELMORA_OPENSSL_BIND
        error = library.error();
    }
};

} // namespace detail

const OpenSslLibrary* OpenSslLibrary::open(std::string& error) {
    // Never freed: stores and certificates that static objects hold are freed through it at
    // exit, in whatever order those go.
    static const detail::OpenedSsl* opened = new detail::OpenedSsl;
    if (!opened->error.empty()) {
        error = opened->error;
        return nullptr;
    }
    return &opened->functions;
}

} // namespace platform
