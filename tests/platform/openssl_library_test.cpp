/*
 * Checks that OpenSSL enters the process with the first open and not at program start. The outer
 * test runs this same binary again with a filter for the disabled test, which looks at the loaded
 * objects before and after opening, and judges it by the exit status.
 */
#include "platform/base/net/openssl_library.h"

#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

using platform::OpenSslLibrary;

// Matches any part of an object's path, so directory and version suffix don't matter.
bool loaded(std::string_view name) {
    struct Search {
        std::string_view name;
        bool found = false;
    } search{name};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (std::string_view(info->dlpi_name).find(s->name) != std::string_view::npos)
                s->found = true;
            // Zero keeps the walk going; another value would end it early.
            return 0;
        },
        &search);
    return search.found;
}

// Run by the test below in a process of its own, which links nothing that loads OpenSSL.
TEST(OpenSslStartChild, DISABLED_LoadedByTheFirstOpenOnly) {
    ASSERT_FALSE(loaded("libssl")) << "loaded at start";
    ASSERT_FALSE(loaded("libcrypto")) << "loaded at start";
    std::string error;
    const OpenSslLibrary* ssl = OpenSslLibrary::open(error);
    ASSERT_NE(ssl, nullptr) << error;
    EXPECT_TRUE(loaded("libssl"));
    EXPECT_TRUE(loaded("libcrypto"));
    // libcrypto's functions come through libssl's handle, and a second open gives the same.
    X509_STORE* store = ssl->X509_STORE_new();
    ASSERT_NE(store, nullptr);
    ssl->X509_STORE_free(store);
    EXPECT_EQ(OpenSslLibrary::open(error), ssl);
}

TEST(OpenSslStart, LoadedByTheFirstOpenOnly) {
    // Resolved here because inside the shell's command /proc/self would be another process.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command = "'" + self +
                                "' --gtest_also_run_disabled_tests --gtest_filter="
                                "OpenSslStartChild.DISABLED_LoadedByTheFirstOpenOnly"
                                " > /dev/null 2>&1";
    // The child's output is discarded, so the message gives the command to repeat by hand.
    EXPECT_EQ(std::system(command.c_str()), 0) << "run " << command << " to see why";
}

} // namespace
