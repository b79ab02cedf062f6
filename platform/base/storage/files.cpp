/*
 * Works out which directories hold the app's data, checks that they belong to the user alone, and
 * turns short names into paths under them. DataPlaces::resolve only computes the places and makes
 * nothing on disk; create makes the directories, and checkOwnDirectories can run before it
 * (existingOnly) as well as after. DiskFiles keeps the resolved places and sends each name through
 * pathFor before touching the disk, so the name rules sit in one spot. The defaults in Files are
 * built on read and write and hold whole contents in memory; DiskFiles overrides them to work on
 * the file itself.
 */
#include "platform/base/storage/files.h"

#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#ifndef VELMORA_INSTALL_DATADIR
// Used when the build defines no directory of its own; findResourceDir tries it after the places
// near the executable.
#define VELMORA_INSTALL_DATADIR "/usr/local/share/velmora"
#endif

namespace platform {

namespace detail {

// Only an absolute value counts. Unset, empty or relative, such as "data", gives the fallback, so
// no place depends on the working directory.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v == '/') ? std::string(v) : fallback;
}

// HOME, else the account's home directory; empty when there is neither.
std::string homeDir() {
    if (const char* v = std::getenv("HOME"); v && *v == '/') return v;
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the account has no entry, leaving found null, so both are
    // tested. The strings of entry lie in buf; the return copies pw_dir before buf is freed.
    if (::getpwuid_r(::geteuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// What makes dir unsafe to keep our files in, or nothing.
std::optional<std::string> notOwnDirectory(const std::string& dir) {
    // lstat describes the link itself, where stat would already have followed it. A link made by
    // this user or by root passes on to the checks of its target.
    struct stat link {};
    if (::lstat(dir.c_str(), &link) != 0) return std::string("cannot be opened");
    // A link that another user made could be pointed elsewhere at any time.
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() && link.st_uid != 0)
        return "is a link of another user (uid " + std::to_string(link.st_uid) + ")";
    // From here the target is judged: even through an accepted link, the directory reached must
    // belong to this user.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string("is not a directory");
    if (st.st_uid != ::geteuid())
        return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    // Either write bit is enough to refuse: 0775 has the group's bit and fails, 0755 has neither
    // and passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return std::string("can be written by others (mode ") + mode + ")";
    }
    return std::nullopt;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableDir() {
    std::vector<char> buf(4096);
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string findResourceDir() {
    const std::string exe = executableDir();
    std::string dir = exe;
    // Next to the executable, or up to a few levels above it (a build tree in the sources).
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (isDirectory(dir + "/assets") || isDirectory(dir + "/cloud_assets")) return dir;
        const auto slash = dir.rfind('/');
        // A slash at 0 means dir lies directly under the root, and the root itself is not tried.
        // From /src/build/bin the loop looks there, in /src/build and in /src, then stops.
        if (slash == std::string::npos || slash == 0) break;
        dir.resize(slash);
    }
    // An installed tree, wherever its prefix was moved: PREFIX/bin beside PREFIX/share/velmora.
    if (const auto slash = exe.rfind('/'); slash != std::string::npos) {
        // Takes the executable's directory as PREFIX/bin: /opt/v/bin leads to
        // /opt/v/share/velmora.
        const std::string installed = exe.substr(0, slash) + "/share/velmora";
        if (isDirectory(installed)) return installed;
    }
    if (isDirectory(VELMORA_INSTALL_DATADIR)) return VELMORA_INSTALL_DATADIR;
    return executableDir();
}

} // namespace detail

DataPlaces DataPlaces::resolve(const std::optional<std::string>& dataDirOption,
                               std::string resourceDir) {
    DataPlaces p;
    if (dataDirOption && !dataDirOption->empty()) {
        // Absolute from the start: a relative place would name another file once anything
        // changes the working directory, and a picture file under it would read as a
        // resource name.
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(*dataDirOption, ec);
        p.dataDir = ec ? *dataDirOption : absolute.lexically_normal().string();
        // lexically_normal keeps a trailing slash: started in /srv, "x/../d/" becomes /srv/d/ and
        // is trimmed to /srv/d. The size test keeps a plain "/" from becoming empty.
        while (p.dataDir.size() > 1 && p.dataDir.back() == '/')
            p.dataDir.pop_back();
        p.temporaryDir = p.dataDir + "/tmp";
    } else {
        const std::string home = detail::homeDir();
        // With XDG_DATA_HOME=/d this gives /d/velmora even when there is no home; unset, a home of
        // /home/u gives /home/u/.local/share/velmora. An empty base stays empty, since appending
        // to it would name /velmora at the root.
        const auto under = [&](const char* variable, const char* inHome) {
            const std::string base =
                detail::envOr(variable, home.empty() ? std::string() : home + inHome);
            return base.empty() ? base : base + "/velmora";
        };
        p.dataDir = under("XDG_DATA_HOME", "/.local/share");
        p.temporaryDir = under("XDG_CACHE_HOME", "/.cache");
    }
    // Without this test an empty dataDir would turn into /documents and /credentials at the root.
    if (!p.dataDir.empty()) {
        p.documentsDir = p.dataDir + "/documents";
        p.credentialsDir = p.dataDir + "/credentials";
    }
    p.resourceDir = resourceDir.empty() ? detail::findResourceDir() : std::move(resourceDir);
    return p;
}

// Stops at the first failure; directories already made stay. The mode 0700 is for the ones made
// here, so the state of older ones is left to checkOwnDirectories.
common::Status DataPlaces::create() const {
    for (const std::string* dir : {&dataDir, &documentsDir, &temporaryDir, &credentialsDir}) {
        if (common::Status made = makeDirectories(*dir, 0700); !made) {
            log("Cannot create the data directories under " + logExcerpt(dataDir) + ": " +
                made.error());
            return made;
        }
    }
    return {};
}

common::Status checkOwnDirectories(const DataPlaces& places, bool existingOnly) {
    // documentsDir and credentialsDir are derived from dataDir, so these two tests cover all four.
    if (places.dataDir.empty() || places.temporaryDir.empty())
        return common::fail("no home directory to keep the data in: HOME is not set and the "
                            "account has none; give --data-dir",
                            common::ErrorKind::NotFound);
    const std::pair<const char*, const std::string*> dirs[] = {
        {"data", &places.dataDir},
        {"documents", &places.documentsDir},
        {"credential", &places.credentialsDir},
        {"temporary", &places.temporaryDir}};
    for (const auto& [kind, dir] : dirs) {
        struct stat st {};
        // lstat makes a dangling link count as existing, so it goes on to the check and is refused
        // there as no directory. Errors other than the two named, such as a denied search, also go
        // on and end in a refusal. errno is read only once lstat has failed.
        if (existingOnly && ::lstat(dir->c_str(), &st) != 0 &&
            (errno == ENOENT || errno == ENOTDIR))
            continue;
        if (auto why = detail::notOwnDirectory(*dir))
            return common::fail(std::string("the ") + kind + " directory " + logExcerpt(*dir) +
                                    " " + *why + "; refusing to keep files there",
                                common::ErrorKind::PermissionDenied);
    }
    return {};
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A NUL would end the path early in the system calls: "a", NUL, "b" would open "a".
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool isResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        // The last part has no slash after it and runs to the end of the name. Both "a//b" and
        // "assets/" yield an empty part, which isPlainFileName refuses.
        const auto part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!isPlainFileName(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

DiskFiles::DiskFiles(DataPlaces places) : _places(std::move(places)) {}

// Judges the name alone and does not ask whether the file exists. Each refusal breaks out of the
// switch to the one log line below, which shows at most 200 characters.
std::optional<std::string> DiskFiles::pathFor(FileDir dir, std::string_view name) const {
    switch (dir) {
    case FileDir::Documents:
        if (!isPlainFileName(name)) break;
        return _places.documentsDir + "/" + std::string(name);
    case FileDir::Temporary:
        if (!isPlainFileName(name)) break;
        return _places.temporaryDir + "/" + std::string(name);
    case FileDir::Resource:
        if (!isResourceName(name)) break;
        return _places.resourceDir + "/" + std::string(name);
    }
    log("File name refused: " + std::string(name.substr(0, 200)));
    return std::nullopt;
}

// The limit is compared after read has loaded everything, so here it bounds what the caller
// receives and not the memory used.
common::Result<std::string> Files::readAtMost(FileDir dir, std::string_view name,
                                              std::size_t limit) const {
    auto bytes = read(dir, name);
    if (!bytes) return common::fail("not found", common::ErrorKind::NotFound);
    if (bytes->size() > limit)
        return common::fail("larger than " + std::to_string(limit) + " bytes",
                            common::ErrorKind::TooLarge);
    return std::move(*bytes);
}

std::optional<std::string> DiskFiles::read(FileDir dir, std::string_view name) const {
    // Files::readAtMost calls read, and this read calls readAtMost; the DiskFiles override ends
    // the circle by going to readStoredFile, so one must not be removed without the other.
    auto bytes = readAtMost(dir, name, SIZE_MAX);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

common::Result<std::string> DiskFiles::readAtMost(FileDir dir, std::string_view name,
                                                  std::size_t limit) const {
    auto path = pathFor(dir, name);
    if (!path) return common::fail("refused file name", common::ErrorKind::Invalid);
    return readStoredFile(*path, limit);
}

// The sink gathers every piece and never refuses one. write is reached only after produce reports
// success, so a failed producer leaves the stored file alone. A class whose write calls writeFrom,
// as DiskFiles does, must override this one or the two would call each other without end.
bool Files::writeFrom(FileDir dir, std::string_view name, const FileProducer& produce) {
    std::string bytes;
    const bool produced = produce([&bytes](std::string_view piece) {
        bytes += piece;
        return true;
    });
    return produced && write(dir, name, bytes);
}

bool DiskFiles::write(FileDir dir, std::string_view name, std::string_view bytes) {
    // The lambda holds a view, not a copy: the caller's bytes must stay valid until writeFrom
    // returns.
    return writeFrom(dir, name, [bytes](const ByteSink& sink) { return sink(bytes); });
}

bool DiskFiles::writeFrom(FileDir dir, std::string_view name, const FileProducer& produce) {
    // Must come before the choice of parent below, which treats whatever is not Documents as
    // Temporary.
    if (dir == FileDir::Resource) return false;
    auto path = pathFor(dir, name);
    if (!path) return false;
    const std::string& parent =
        dir == FileDir::Documents ? _places.documentsDir : _places.temporaryDir;
    // Made on each write, so it also works when the directory was removed during the run.
    if (common::Status made = makeDirectories(parent, 0700); !made) {
        log(made.error());
        return false;
    }
    if (auto err = writeFileAtomicallyFrom(*path, produce, 0600)) {
        log("File not written: " + *err);
        return false;
    }
    return true;
}

bool DiskFiles::exists(FileDir dir, std::string_view name) const {
    auto path = pathFor(dir, name);
    struct stat st {};
    // stat follows links, so a link to a regular file exists here, while a directory or a FIFO of
    // that name does not.
    return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FileStamp> Files::stamp(FileDir dir, std::string_view name) const {
    const auto bytes = read(dir, name);
    if (!bytes) return std::nullopt;
    // Device and inode stay 0, and changeNs carries the hash of the content instead of a time.
    // Such stamps are fit for comparing as equal or not, not for ordering by age.
    return FileStamp{.size = bytes->size(),
                     .changeNs = static_cast<long long>(std::hash<std::string_view>{}(*bytes))};
}

std::optional<FileStamp> DiskFiles::stamp(FileDir dir, std::string_view name) const {
    auto path = pathFor(dir, name);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{.device = static_cast<unsigned long long>(st.st_dev),
                     .inode = static_cast<unsigned long long>(st.st_ino),
                     .size = static_cast<unsigned long long>(st.st_size),
                     .changeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
                                 st.st_ctim.tv_nsec};
}

bool DiskFiles::remove(FileDir dir, std::string_view name) {
    if (dir == FileDir::Resource) return false;
    auto path = pathFor(dir, name);
    // A file that was not there counts as removed. errno is looked at only when unlink has failed,
    // so an older value cannot decide the result.
    return path && (::unlink(path->c_str()) == 0 || errno == ENOENT);
}

} // namespace platform
