/*
 * Opens libcurl by name at run time and fills a table of its function pointers, keeping one entry
 * per name in a process-wide map that the first call for that name fills under a mutex.
 */
#include "platform/base/net/curl_library.h"

#include "platform/base/dynamic_library.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

namespace detail {

struct OpenedCurl {
    std::unique_ptr<DynamicLibrary> library;
    CurlLibrary functions;
    std::string error;
};

} // namespace detail

const CurlLibrary* CurlLibrary::open(const std::string& soname, std::string& error) {
    static std::mutex mutex;
    // A std::map never moves its entries, so a table handed out earlier stays valid while other
    // names are added.
    static std::map<std::string, detail::OpenedCurl> opened;
    const std::string name = soname.empty() ? VELMORA_LIBCURL_SONAME : soname;
    std::lock_guard lock(mutex);
    auto [it, fresh] = opened.try_emplace(name);
    detail::OpenedCurl& o = it->second;
    // A failed load is kept as well: later calls with this name get the stored error without
    // another try.
    if (fresh) {
        o.library = std::make_unique<DynamicLibrary>(name.c_str(), "libcurl");
#define VELMORA_CURL_BIND(fn) o.library->bind(o.functions.fn, "curl_" #fn);
        VELMORA_CURL_FUNCTIONS(VELMORA_CURL_BIND)
#undef VELMORA_CURL_BIND
        o.error = o.library->error();
        // Once per library, before any handle; not thread-safe in older versions, hence
        // under the lock.
        if (o.library->loaded() && o.functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            o.error = "libcurl could not be initialised";
    }
    if (!o.error.empty()) {
        error = o.error;
        return nullptr;
    }
    return &o.functions;
}

} // namespace platform
