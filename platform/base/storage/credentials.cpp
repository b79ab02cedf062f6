/*
 * Keeps named secrets as the string members of one JSON object on disk, and chooses between that
 * store and the Secret Service. No secrets stay in memory between calls: get, put and remove each
 * read the file anew through _load, and the two that change something write the whole map back
 * through _store. The constructor clears stale temporaries, then tests whether the file can be
 * read, so a caller should look at openError before relying on the store.
 */
#include "platform/base/storage/credentials.h"

#include "platform/base/json.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/files.h"

#include <sys/stat.h>

namespace platform {

namespace detail {

std::string unreadableStore(const std::string& path, const std::string& why) {
    return "cannot read the credential store " + path + ": " + why + "; it is kept as it is";
}

} // namespace detail

FileCredentialStore::FileCredentialStore(std::string dir) : _dir(std::move(dir)) {
    removeStaleTemporaries(filePath());
    const auto text = readStoredFile(filePath(), MAX_FILE_BYTES);
    // Only this failure can be mended here: a file of 3 MiB is over the 1 MiB limit but within the
    // 64 MiB that _salvage reads.
    if (!text && text.kind() == common::ErrorKind::TooLarge) {
        _salvage();
        return;
    }
    // A missing file is the normal first start, so it leaves _openError empty.
    if (!text && text.kind() != common::ErrorKind::NotFound) {
        _openError = detail::unreadableStore(filePath(), text.error());
        log(_openError);
    }
}

// An empty map and no map mean different things to the callers: with an empty map put goes on to
// create the file, with no map put and remove stop before writing.
std::optional<FileCredentialStore::SecretMap> FileCredentialStore::_load() {
    SecretMap secrets;
    auto text = readStoredFile(filePath(), MAX_FILE_BYTES);
    if (!text) {
        if (text.kind() == common::ErrorKind::NotFound) return secrets; // no file yet
        log(detail::unreadableStore(filePath(), text.error()));
        return std::nullopt;
    }
    auto json = decodeJson(*text);
    if (!json || !json->is_object()) {
        // The text itself may hold secrets: say only that it could not be read, and keep it
        // (still owner-only) rather than let the next put overwrite what it holds.
        if (auto aside = moveAside(filePath()))
            log("Credential store " + filePath() + " could not be read; moved aside to " + *aside);
        else
            log("Credential store " + filePath() + " could not be read nor moved aside");
        return secrets;
    }
    for (auto it = json->begin(); it != json->end(); ++it) {
        // Members that are not strings are skipped, so the next _store writes the file without
        // them.
        if (it.value().is_string()) secrets.emplace(it.key(), it.value().get<std::string>());
    }
    return secrets;
}

void FileCredentialStore::_salvage() {
    // A store grown past what it reads would refuse every start: the file is kept aside whole
    // (still owner-only), and the secrets of a real size are read back from it.
    const std::string shown = logExcerpt(filePath());
    // Read before moveAside, since afterwards filePath() no longer names this file. Above
    // SALVAGE_BYTES the read fails and json stays empty, yet the file is still moved aside.
    const auto text = readStoredFile(filePath(), SALVAGE_BYTES);
    const auto json = text ? decodeJson(*text) : std::nullopt;
    const auto aside = moveAside(filePath());
    // The large file still stands under its own name here, and storing the kept secrets would
    // replace it, so nothing is written.
    if (!aside) {
        _openError =
            detail::unreadableStore(shown, "larger than " + std::to_string(MAX_FILE_BYTES) +
                                               " bytes, and it cannot be moved aside");
        log(_openError);
        return;
    }
    SecretMap kept;
    std::size_t dropped = 0;
    if (json && json->is_object()) {
        for (auto it = json->begin(); it != json->end(); ++it) {
            if (it.value().is_string() && it.key().size() <= MAX_SECRET_BYTES &&
                it.value().get_ref<const std::string&>().size() <= MAX_SECRET_BYTES)
                kept.emplace(it.key(), it.value().get<std::string>());
            else
                ++dropped;
        }
    }
    // Secrets that each pass can still be too many together: 65 values of 16384 bytes make
    // 1064960, over the 1048576 that _store accepts. Clearing the map then makes the log report 0
    // kept.
    if (!kept.empty() && !_store(kept)) kept.clear();
    log("Credential store " + shown + " was larger than " + std::to_string(MAX_FILE_BYTES) +
        " bytes: moved aside to " + logExcerpt(*aside) + "; kept " + std::to_string(kept.size()) +
        " secrets, dropped " + std::to_string(dropped) + " longer than any real one");
}

bool FileCredentialStore::_store(const SecretMap& secrets) {
    // The mode given to makeDirectories applies only to directories it makes; chmod narrows one
    // that was already there.
    if (!makeDirectories(_dir, 0700) || ::chmod(_dir.c_str(), 0700) != 0) {
        log("Credential store directory " + _dir + " cannot be made owner-only");
        return false;
    }
    Json object(secrets);
    const std::string text = encodeJson(object);
    // What the store's own read would refuse is never written; the file keeps what it held.
    if (text.size() > MAX_FILE_BYTES) {
        log("Credential store not written: it would take " + std::to_string(text.size()) +
            " bytes, more than the " + std::to_string(MAX_FILE_BYTES) + " it may hold");
        return false;
    }
    if (auto err = writeFileAtomically(filePath(), text, 0600)) {
        log("Credential store not written: " + *err);
        return false;
    }
    return true;
}

std::optional<std::string> FileCredentialStore::get(std::string_view name) {
    auto secrets = _load();
    if (!secrets) return std::nullopt;
    // The map's transparent std::less<> lets a string_view be looked up without building a
    // std::string.
    auto it = secrets->find(name);
    if (it == secrets->end()) return std::nullopt;
    return it->second;
}

bool FileCredentialStore::put(std::string_view name, std::string_view value) {
    // Tested before the file is read. Exactly 16384 bytes is still accepted, and the message shows
    // an excerpt of the name but nothing of the value.
    if (name.size() > MAX_SECRET_BYTES || value.size() > MAX_SECRET_BYTES) {
        log("Secret " + logExcerpt(name, 200) + " not stored: longer than " +
            std::to_string(MAX_SECRET_BYTES) + " bytes");
        return false;
    }
    auto secrets = _load();
    if (secrets) {
        secrets->insert_or_assign(std::string(name), std::string(value));
        if (_store(*secrets)) return true;
    }
    log("Secret " + logExcerpt(name, 200) + " not stored");
    return false;
}

bool FileCredentialStore::remove(std::string_view name) {
    auto secrets = _load();
    // An unreadable file may still hold the name, so its removal cannot be reported.
    if (!secrets) return false;
    auto it = secrets->find(name);
    // Already absent is the wanted end state, so it succeeds without a write.
    if (it == secrets->end()) return true;
    secrets->erase(it);
    return _store(*secrets);
}

std::unique_ptr<CredentialStore> openCredentialStore(const DataPlaces& places) {
    if (secretServiceAvailable()) {
        // The service can answer on the bus while its library fails to load; the null store then
        // falls through to the file.
        if (auto store = makeSecretServiceStore()) return store;
    }
    return std::make_unique<FileCredentialStore>(places.credentialsDir);
}

} // namespace platform
