// libcurl, opened when the first request needs it rather than at start: a run draws its first
// frame before the library and the many it links (TLS, LDAP, Kerberos, SSH, ...) are loaded
// and relocated. Each library name is opened and initialised once per process and stays.
//
//   std::string error;
//   if (const platform::CurlLibrary* curl = platform::CurlLibrary::open("", error))
//       CURL* e = curl->easy_init();
#pragma once

#include <curl/curl.h>

#include <string>

namespace platform {

#define VELMORA_CURL_FUNCTIONS(X)                                                                  \
    X(easy_cleanup)                                                                                \
    X(easy_getinfo)                                                                                \
    X(easy_init)                                                                                   \
    X(easy_reset)                                                                                  \
    X(easy_setopt)                                                                                 \
    X(easy_strerror)                                                                               \
    X(free)                                                                                        \
    X(global_init)                                                                                 \
    X(multi_add_handle)                                                                            \
    X(multi_cleanup)                                                                               \
    X(multi_info_read)                                                                             \
    X(multi_init)                                                                                  \
    X(multi_remove_handle)                                                                         \
    X(multi_setopt)                                                                                \
    X(multi_socket_action)                                                                         \
    X(share_cleanup)                                                                               \
    X(share_init)                                                                                  \
    X(share_setopt)                                                                                \
    X(slist_append)                                                                                \
    X(slist_free_all)                                                                              \
    X(url)                                                                                         \
    X(url_cleanup)                                                                                 \
    X(url_get)                                                                                     \
    X(url_set)

struct CurlLibrary {
    // The library built against when soname is empty; nothing, with error set ("libcurl
    // could not be loaded: ..." or "libcurl has no NAME"), when it or a function is missing.
    static const CurlLibrary* open(const std::string& soname, std::string& error);

#define VELMORA_CURL_POINTER(name) decltype(&::curl_##name) name = nullptr;
    VELMORA_CURL_FUNCTIONS(VELMORA_CURL_POINTER)
#undef VELMORA_CURL_POINTER
};

} // namespace platform
