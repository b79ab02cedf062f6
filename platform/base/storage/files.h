// The app's files: its documents and temporary directories (read, write, exists by name) and
// the lookup of read-only resources. DataPlaces resolves where those directories are:
// $XDG_DATA_HOME/velmora and $XDG_CACHE_HOME/velmora, or all under `--data-dir DIR`.
//
//   platform::DiskFiles files(platform::DataPlaces::resolve(dataDirOption));
//   files.write(platform::FileDir::Documents, "cData", json);
//   auto logo = files.pathFor(platform::FileDir::Temporary, "gameLogo.png");
#pragma once

#include "common/result.h"
#include "platform/base/storage/atomic_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct DataPlaces {
    std::string dataDir{};        // preferences.json, velmora.settings
    std::string documentsDir{};   // dataDir/documents
    std::string temporaryDir{};   // $XDG_CACHE_HOME/velmora, or DIR/tmp with --data-dir
    std::string credentialsDir{}; // dataDir/credentials (owner only)
    std::string resourceDir{};    // holds assets/ and cloud_assets/
    std::string preferencesFile() const { return dataDir + "/preferences.json"; }

    // dataDirOption is `--data-dir`; resourceDir, when empty, is looked up next to the
    // executable, in its parent directories and in the install prefix. Without HOME the
    // account's home directory stands in; with no home at all the directories that would be
    // under it stay empty (checkOwnDirectories says so), never a shared folder.
    static DataPlaces resolve(const std::optional<std::string>& dataDirOption,
                              std::string resourceDir = {});
    // Makes the data, documents, temporary and credentials directories; the reason when one
    // cannot be made.
    common::Status create() const;
};

// The data, documents, credentials and temporary directories are there and only ours: owned
// by this user and writable by no one else (a folder that another user made beforehand could
// have our files deleted or replaced). The error names the directory. With existingOnly the
// ones not made yet pass: the check before anything is made in a folder that may be refused.
common::Status checkOwnDirectories(const DataPlaces& places, bool existingOnly = false);

enum class FileDir { Documents, Temporary, Resource };

// A name for the documents or temporary directory: not empty, no '/', not "." or "..", no NUL.
bool isPlainFileName(std::string_view name);
// A resource name: relative, components separated by '/', none empty, "." or "..".
bool isResourceName(std::string_view name);

// What tells one content of a file from another without reading it: on disk the device, inode,
// size and change time, which an atomic replacement or any write changes.
struct FileStamp {
    unsigned long long device = 0, inode = 0, size = 0;
    long long changeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

class Files {
public:
    virtual ~Files() = default;
    // The full path of name in dir; nothing when the name is refused.
    virtual std::optional<std::string> pathFor(FileDir dir, std::string_view name) const = 0;
    virtual std::optional<std::string> read(FileDir dir, std::string_view name) const = 0;
    // As read, for a file of at most limit bytes: NotFound when it is not there, Invalid when
    // it is no regular file, TooLarge when it holds more.
    virtual common::Result<std::string> readAtMost(FileDir dir, std::string_view name,
                                                   std::size_t limit) const;
    // Replaces the file atomically. Resources are read-only: false.
    virtual bool write(FileDir dir, std::string_view name, std::string_view bytes) = 0;
    // As write, with the bytes as produce gives them. On disk they go out piece by piece, so
    // a file of megabytes is never held whole; other stores gather them and write() them.
    virtual bool writeFrom(FileDir dir, std::string_view name, const FileProducer& produce);
    virtual bool exists(FileDir dir, std::string_view name) const = 0;
    virtual bool remove(FileDir dir, std::string_view name) = 0;
    // Nothing when the file is not there. Stores without a stat of their own stamp the
    // content (its size and a hash), which reads it.
    virtual std::optional<FileStamp> stamp(FileDir dir, std::string_view name) const;
};

class DiskFiles final : public Files {
public:
    explicit DiskFiles(DataPlaces places);
    std::optional<std::string> pathFor(FileDir dir, std::string_view name) const override;
    std::optional<std::string> read(FileDir dir, std::string_view name) const override;
    common::Result<std::string> readAtMost(FileDir dir, std::string_view name,
                                           std::size_t limit) const override;
    bool write(FileDir dir, std::string_view name, std::string_view bytes) override;
    bool writeFrom(FileDir dir, std::string_view name, const FileProducer& produce) override;
    bool exists(FileDir dir, std::string_view name) const override;
    bool remove(FileDir dir, std::string_view name) override;
    std::optional<FileStamp> stamp(FileDir dir, std::string_view name) const override;
    const DataPlaces& places() const { return _places; }

private:
    DataPlaces _places;
};

} // namespace platform
