// The Secret Service side of the credential storage, through libsecret's synchronous calls.
// libsecret is loaded only when a Secret Service answers, so runs with a file store of their own
// (every run with a data directory) never load it.
#include "platform/base/storage/credentials.h"

#include "platform/base/dynamic_library.h"
#include "platform/base/log.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <optional>

namespace platform {

namespace detail {

// The one list of libsecret functions in use. It is expanded twice, once to declare the pointers
// and once to bind them, so a function added here gets both.
#define VELMORA_SECRET_FUNCTIONS(X)                                                                \
    X(secret_password_clear_sync)                                                                  \
    X(secret_password_free)                                                                        \
    X(secret_password_lookup_sync)                                                                 \
    X(secret_password_store_sync)

struct SecretApi {
// decltype takes each pointer's type from the libsecret header without linking to the function.
#define VELMORA_SECRET_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_SECRET_FUNCTIONS(VELMORA_SECRET_POINTER)
#undef VELMORA_SECRET_POINTER
};

// Loaded once per process; null when libsecret cannot be loaded, which is logged once.
const SecretApi* secretApi() {
    // The static's initialiser runs once, even with several threads, and a failure is remembered
    // too: later calls get null without another attempt.
    static const std::optional<SecretApi> api = []() -> std::optional<SecretApi> {
        DynamicLibrary library(VELMORA_LIBSECRET_SONAME, "libsecret");
        SecretApi loaded;
#define VELMORA_SECRET_BIND(name) library.bind(loaded.name, #name);
        VELMORA_SECRET_FUNCTIONS(VELMORA_SECRET_BIND)
#undef VELMORA_SECRET_BIND
        if (!library.loaded()) {
            log("Secret Service: " + library.error() + "; secrets are kept in the file store");
            return std::nullopt;
        }
        // The copied pointers outlive the local library object, so they rely on libsecret staying
        // mapped after it is destroyed.
        return loaded;
    }();
    return api ? &*api : nullptr;
}

const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        // Zeroing the struct matters: libsecret reads attributes up to the first one with a null
        // name, here the second.
        SecretSchema s{};
        s.name = "org.velmora.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "velmora-name";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    // The schema is static, so the pointer stays valid for every call that receives it.
    return &schema;
}

// libsecret's messages describe the service's failure, never the secret.
void logFailure(const char* what, std::string_view name, GError* error) {
    log(std::string("Secret Service: cannot ") + what + " " + std::string(name) + ": " +
        (error ? error->message : "unknown error"));
    // Takes over the error and frees it, so callers must not use it afterwards. It may be null
    // when a call failed without giving a reason.
    if (error) g_error_free(error);
}

class SecretServiceStore final : public CredentialStore {
public:
    explicit SecretServiceStore(const SecretApi& api) : _api(api) {}

    std::optional<std::string> get(std::string_view name) override {
        // libsecret needs a NUL-terminated string, which a string_view does not promise.
        const std::string key(name);
        GError* error = nullptr;
        // The attribute names and values are variadic arguments, and the last nullptr ends them.
        // Leaving it out would make libsecret read past the arguments.
        gchar* value = _api.secret_password_lookup_sync(credentialSchema(), nullptr, &error,
                                                        "velmora-name", key.c_str(), nullptr);
        if (error) {
            logFailure("read", name, error);
            return std::nullopt;
        }
        // Null without an error means that no such secret is stored, so nothing is logged.
        if (!value) return std::nullopt;
        // The value belongs to libsecret's allocator, so it is copied and then given back through
        // the matching free function.
        std::string out(value);
        _api.secret_password_free(value);
        return out;
    }

    bool put(std::string_view name, std::string_view value) override {
        const std::string key(name);
        const std::string secret(value);
        const std::string label = "Velmora " + key;
        GError* error = nullptr;
        const gboolean ok = _api.secret_password_store_sync(
            credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
            &error, "velmora-name", key.c_str(), nullptr);
        if (!ok || error) {
            logFailure("store", name, error);
            return false;
        }
        return true;
    }

    bool remove(std::string_view name) override {
        const std::string key(name);
        GError* error = nullptr;
        // The return value is ignored because it is also false when nothing matched, which counts
        // as success here. Only an error means failure.
        _api.secret_password_clear_sync(credentialSchema(), nullptr, &error, "velmora-name",
                                        key.c_str(), nullptr);
        if (error) {
            logFailure("remove", name, error);
            return false;
        }
        return true;
    }

private:
    // Refers to the static table inside secretApi, which lasts until the process ends.
    const SecretApi& _api;
};

} // namespace detail

bool secretServiceAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address the answer is no at once, before GLib can look for a bus by other means.
    if (!address || !*address) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        if (error) g_error_free(error);
        return false;
    }
    // Only a running service counts: starting one on demand could wait on a prompt.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &error);
    // Stays false when the call fails or gets no reply within its 1000 ms limit, which leads
    // openCredentialStore to the file store.
    bool owned = false;
    if (reply) {
        // g_variant_get writes a gboolean, which is an int, so the address of a C++ bool would not
        // do.
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    // The session connection is shared within the process; this gives up only the reference taken
    // here.
    g_object_unref(bus);
    return owned;
}

// Does not ask whether a service is running; openCredentialStore does that first with
// secretServiceAvailable.
std::unique_ptr<CredentialStore> makeSecretServiceStore() {
    const detail::SecretApi* api = detail::secretApi();
    if (!api) return nullptr;
    return std::make_unique<detail::SecretServiceStore>(*api);
}

} // namespace platform
