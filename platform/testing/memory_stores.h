// In-memory doubles of the preference store, the credential storage and the files, for tests
// of the layers above. Each can be told to fail its writes (a full disk, a locked keychain).
//
//   platform::MemoryPreferenceStore prefs;
//   prefs.save({{"defaultSegmentUserPreference", 2.0}});
//   prefs.failWrites = true;   // the next saves change nothing and give false
#pragma once

#include "platform/base/storage/credentials.h"
#include "platform/base/storage/files.h"
#include "platform/base/storage/preferences.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<PreferenceValue> read(std::string_view key) const override;
    bool save(const PreferenceEntries& entries) override;
    PreferenceEntries all() const override;

    bool failWrites = false;
    // Every save, in order, as it was asked for (the failed ones included).
    std::vector<PreferenceEntries> saves;

private:
    std::map<std::string, PreferenceValue, std::less<>> _values;
};

class MemoryCredentialStore final : public CredentialStore {
public:
    std::optional<std::string> get(std::string_view name) override;
    bool put(std::string_view name, std::string_view value) override;
    bool remove(std::string_view name) override;

    bool failWrites = false;
    const std::map<std::string, std::string, std::less<>>& entries() const { return _entries; }

private:
    std::map<std::string, std::string, std::less<>> _entries;
};

// Files held in maps. pathFor gives "/memory/<dir>/<name>"; resources are what the test adds.
class MemoryFiles final : public Files {
public:
    std::optional<std::string> pathFor(FileDir dir, std::string_view name) const override;
    std::optional<std::string> read(FileDir dir, std::string_view name) const override;
    bool write(FileDir dir, std::string_view name, std::string_view bytes) override;
    bool exists(FileDir dir, std::string_view name) const override;
    bool remove(FileDir dir, std::string_view name) override;

    void addResource(std::string name, std::string bytes) {
        _files[2][std::move(name)] = std::move(bytes);
    }
    bool failWrites = false;

private:
    std::map<std::string, std::string, std::less<>> _files[3];
};

} // namespace platform
