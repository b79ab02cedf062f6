// Protected credential storage: named secrets (put, get, remove). The Secret Service through
// libsecret when the session bus offers one, else an owner-only file store (directory 0700,
// file 0600, atomic writes). Values never reach the debug log or an error text.
//
//   auto store = platform::openCredentialStore(places);
//   store->put("fbAccess_tokenPreference", token);
//   if (auto t = store->get("fbAccess_tokenPreference")) ...
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DataPlaces;

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    virtual std::optional<std::string> get(std::string_view name) = 0;
    // False when the secret could not be stored (logged by name only).
    virtual bool put(std::string_view name, std::string_view value) = 0;
    // True when nothing is stored under name afterwards.
    virtual bool remove(std::string_view name) = 0;
};

// Secrets as one JSON object in DIR/secrets.json; DIR is made 0700, the file 0600.
class FileCredentialStore final : public CredentialStore {
public:
    explicit FileCredentialStore(std::string dir);
    std::optional<std::string> get(std::string_view name) override;
    bool put(std::string_view name, std::string_view value) override;
    bool remove(std::string_view name) override;
    std::string filePath() const { return _dir + "/secrets.json"; }

private:
    bool _store(const std::map<std::string, std::string, std::less<>>& secrets);
    std::map<std::string, std::string, std::less<>> _load();
    std::string _dir;
};

// True when a session bus is there and a Secret Service answers on it.
bool secretServiceAvailable();
// The Secret Service store (attribute "velmora-name" in the default collection).
std::unique_ptr<CredentialStore> makeSecretServiceStore();
// The Secret Service when available, else the file store in places.credentialsDir.
std::unique_ptr<CredentialStore> openCredentialStore(const DataPlaces& places);

} // namespace platform
