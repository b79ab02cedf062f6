// The Secret Service side of the credential storage, through libsecret's synchronous calls.
#include "platform/base/credentials.h"

#include "platform/base/log.h"

#include <gio/gio.h>
#include <libsecret/secret.h>

#include <cstdlib>

namespace platform {

namespace detail {

// The schema is built once, on first use, and lives until the program ends, so the returned
// pointer stays valid for every call. Zeroing it first leaves the name of the second attribute
// null, which ends the attribute list.
const SecretSchema* credentialSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.velmora.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "velmora-name";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// libsecret's messages describe the service's failure, never the secret.
void logFailure(const char* what, std::string_view name, GError* error) {
    // The text is copied out of the error before the error is freed below; this function takes
    // over the error, so callers must not touch it afterwards.
    log(std::string("Secret Service: cannot ") + what + " " + std::string(name) + ": " +
        (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
}

// Entries are told apart by the one attribute velmora-name. Each method first copies its
// string_view arguments into strings, because libsecret wants NUL-terminated text and a view need
// not end in one.
class SecretServiceStore final : public CredentialStore {
public:
    std::optional<std::string> get(std::string_view name) override {
        const std::string key(name);
        GError* error = nullptr;
        // The last nullptr ends the variable list of attribute names and values.
        gchar* value = secret_password_lookup_sync(credentialSchema(), nullptr, &error,
                                                   "velmora-name", key.c_str(), nullptr);
        if (error) {
            logFailure("read", name, error);
            return std::nullopt;
        }
        // No value and no error means there is no such entry. That is not logged, though the
        // caller gets the same empty result as for a failure.
        if (!value) return std::nullopt;
        std::string out(value);
        secret_password_free(value);
        return out;
    }

    bool put(std::string_view name, std::string_view value) override {
        const std::string key(name);
        const std::string secret(value);
        const std::string label = "Velmora " + key;
        GError* error = nullptr;
        // An entry already stored under the same attribute is updated, so a second put for a name
        // replaces its secret.
        const gboolean ok = secret_password_store_sync(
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
        secret_password_clear_sync(credentialSchema(), nullptr, &error, "velmora-name", key.c_str(),
                                   nullptr);
        // Only the error decides: the call's own result is false when nothing matched, so removing
        // a name that was never stored still counts as success.
        if (error) {
            logFailure("remove", name, error);
            return false;
        }
        return true;
    }
};

} // namespace detail

bool secretServiceAvailable() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An unset or empty address ends the check before GIO is asked for a connection.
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
    // Stays false when the call fails or takes longer than its 1000 ms, so a bus that does not
    // answer counts as no service.
    bool owned = false;
    if (reply) {
        gboolean b = FALSE;
        g_variant_get(reply, "(b)", &b);
        owned = b;
        g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    g_object_unref(bus);
    return owned;
}

std::unique_ptr<CredentialStore> makeSecretServiceStore() {
    return std::make_unique<detail::SecretServiceStore>();
}

} // namespace platform
