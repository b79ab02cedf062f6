// Protected credential storage: named secrets (put, get, remove). The Secret Service through
// libsecret when the session bus offers one, else an owner-only file store (directory 0700,
// file 0600, atomic writes). Values never reach the debug log or an error text.
//
//   auto store = platform::openCredentialStore(places);
//   store->put("fbAccess_tokenPreference", token);
//   if (auto t = store->get("fbAccess_tokenPreference")) ...
#pragma once

#include <cstddef>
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
    // Empty unless the store was found unusable when it was opened; then it says why (by
    // path, never a value), and the run must not go on as if it held no secrets.
    virtual std::string openError() const { return {}; }
};

// Secrets as one JSON object in DIR/secrets.json; DIR is made 0700, the file 0600. Opening
// removes the temporary files of writes that never finished (they may hold secrets). A file
// that is there but cannot be read is never written over: get finds nothing, put and remove
// refuse.
class FileCredentialStore final : public CredentialStore {
public:
    // Far above any real store (a few tokens); a larger file is not ours to read.
    static constexpr std::size_t MAX_FILE_BYTES = 1 << 20;
    // Far above any real token or key; a longer one is refused by put.
    static constexpr std::size_t MAX_SECRET_BYTES = 16 << 10;
    // A larger file found at the start is moved aside, and its secrets of a real size read
    // back from it, up to this size.
    static constexpr std::size_t SALVAGE_BYTES = 64 << 20;
    explicit FileCredentialStore(std::string dir);
    std::optional<std::string> get(std::string_view name) override;
    bool put(std::string_view name, std::string_view value) override;
    bool remove(std::string_view name) override;
    std::string openError() const override { return _openError; }
    std::string filePath() const { return _dir + "/secrets.json"; }

private:
    using SecretMap = std::map<std::string, std::string, std::less<>>;
    bool _store(const SecretMap& secrets);
    void _salvage();
    // Nothing when the file exists but cannot be read.
    std::optional<SecretMap> _load();
    std::string _dir;
    std::string _openError;
};

// True when a session bus is there and a Secret Service answers on it.
bool secretServiceAvailable();
// The Secret Service store (attribute "velmora-name" in the default collection); null when
// libsecret cannot be loaded (logged once).
std::unique_ptr<CredentialStore> makeSecretServiceStore();
// The Secret Service when available, else the file store in places.credentialsDir.
std::unique_ptr<CredentialStore> openCredentialStore(const DataPlaces& places);

} // namespace platform
