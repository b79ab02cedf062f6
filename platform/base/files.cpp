/*
 * Chooses the directories a run keeps its data in, and turns a directory kind plus a name into a
 * path to read, write, stamp, test or remove. DataPlaces::resolve only computes paths from the
 * option or the environment; create() makes the directories. Each DiskFiles operation gets its
 * path from pathFor, where names are checked, so a refused name leads to no file access. Resources
 * are read-only: write and remove turn them down before building a path.
 */
#include "platform/base/files.h"

#include "platform/base/atomic_file.h"
#include "platform/base/log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

#ifndef VELMORA_INSTALL_DATADIR
#define VELMORA_INSTALL_DATADIR "/usr/local/share/velmora"
#endif

namespace platform {

namespace detail {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // Only an absolute path counts. An empty or relative value is treated as unset, so data does
    // not land relative to the working directory.
    return (v && *v == '/') ? std::string(v) : fallback;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string executableDir() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the string is built from the returned length.
    std::string path(buf.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// From /src/build/bin this tries that directory, /src/build and /src, then stops short of the
// root. At most four levels are tried. The last fallback is returned without a check that it holds
// resources, and is empty if the executable's path cannot be read.
std::string findResourceDir() {
    std::string dir = executableDir();
    // Next to the executable, or up to a few levels above it (a build tree in the sources).
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (isDirectory(dir + "/assets") || isDirectory(dir + "/cloud_assets")) return dir;
        const auto slash = dir.rfind('/');
        if (slash == std::string::npos || slash == 0) break;
        dir.resize(slash);
    }
    if (isDirectory(VELMORA_INSTALL_DATADIR)) return VELMORA_INSTALL_DATADIR;
    return executableDir();
}

} // namespace detail

DataPlaces DataPlaces::resolve(const std::optional<std::string>& dataDirOption,
                               std::string resourceDir) {
    DataPlaces p;
    // An empty option counts as none given. With one, everything sits under it, the temporary
    // directory included; without one, a HOME of /home/u and no XDG variables give
    // /home/u/.local/share/velmora and /home/u/.cache/velmora.
    if (dataDirOption && !dataDirOption->empty()) {
        p.dataDir = *dataDirOption;
        p.temporaryDir = p.dataDir + "/tmp";
    } else {
        const std::string home = detail::envOr("HOME", "/tmp");
        p.dataDir = detail::envOr("XDG_DATA_HOME", home + "/.local/share") + "/velmora";
        p.temporaryDir = detail::envOr("XDG_CACHE_HOME", home + "/.cache") + "/velmora";
    }
    p.documentsDir = p.dataDir + "/documents";
    p.credentialsDir = p.dataDir + "/credentials";
    p.resourceDir = resourceDir.empty() ? detail::findResourceDir() : std::move(resourceDir);
    return p;
}

bool DataPlaces::create() const {
    // Mode 0700 leaves the directories to their owner. The chain stops at the first failure, and
    // directories made before it stay.
    bool ok = makeDirectories(dataDir, 0700) && makeDirectories(documentsDir, 0700) &&
              makeDirectories(temporaryDir, 0700) && makeDirectories(credentialsDir, 0700);
    if (!ok) log("Cannot create the data directories under " + dataDir);
    return ok;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // A slash would lead into another directory, and a zero byte would end the path early in the
    // system calls, so they would open another file than the one named.
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Allows subdirectories by checking each part between slashes as a plain name. "icons/../x" fails
// at "..", while "fonts/" and "a//b" fail on an empty part.
bool isResourceName(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    std::size_t start = 0;
    for (;;) {
        const auto slash = name.find('/', start);
        const auto part =
            name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (!isPlainFileName(part)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

DiskFiles::DiskFiles(DataPlaces places) : _places(std::move(places)) {}

std::optional<std::string> DiskFiles::pathFor(FileDir dir, std::string_view name) const {
    // A bad name breaks out of the switch to the shared refusal below, which logs at most its
    // first 200 bytes.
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

std::optional<std::string> DiskFiles::read(FileDir dir, std::string_view name) const {
    auto path = pathFor(dir, name);
    if (!path) return std::nullopt;
    return readWholeFile(*path);
}

bool DiskFiles::write(FileDir dir, std::string_view name, std::string_view bytes) {
    if (dir == FileDir::Resource) return false;
    auto path = pathFor(dir, name);
    if (!path) return false;
    const std::string& parent =
        dir == FileDir::Documents ? _places.documentsDir : _places.temporaryDir;
    // Checked on each write, so a directory removed during the run is made again.
    if (!makeDirectories(parent, 0700)) {
        log("Cannot create " + parent);
        return false;
    }
    // A value here is the error text; success gives none. Mode 0600 is read and write for the
    // owner only.
    if (auto err = writeFileAtomically(*path, bytes, 0600)) {
        log("File not written: " + *err);
        return false;
    }
    return true;
}

bool DiskFiles::exists(FileDir dir, std::string_view name) const {
    auto path = pathFor(dir, name);
    struct stat st {};
    // The path is tested before it is used. Links are followed, and a directory of that name
    // counts as absent.
    return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The general version, for stores without file metadata: it reads the whole content and puts a
// hash in changeNs, which is then not a time. std::hash is only sure to repeat within one run of
// the program, so these stamps should not be stored or compared with those of DiskFiles.
std::optional<FileStamp> Files::stamp(FileDir dir, std::string_view name) const {
    const auto bytes = read(dir, name);
    if (!bytes) return std::nullopt;
    return FileStamp{.size = bytes->size(),
                     .changeNs = static_cast<long long>(std::hash<std::string_view>{}(*bytes))};
}

std::optional<FileStamp> DiskFiles::stamp(FileDir dir, std::string_view name) const {
    auto path = pathFor(dir, name);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Reads metadata only. Device and inode tell a replaced file from the old one, and the status
    // change time also moves on a change that keeps the size. Seconds and nanoseconds become one
    // number: 2 s and 5 ns give 2000000005.
    return FileStamp{.device = static_cast<unsigned long long>(st.st_dev),
                     .inode = static_cast<unsigned long long>(st.st_ino),
                     .size = static_cast<unsigned long long>(st.st_size),
                     .changeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL +
                                 st.st_ctim.tv_nsec};
}

bool DiskFiles::remove(FileDir dir, std::string_view name) {
    if (dir == FileDir::Resource) return false;
    auto path = pathFor(dir, name);
    // A file that is already gone counts as removed, so a repeated call also returns true; a
    // refused name gives false.
    return path && (::unlink(path->c_str()) == 0 || errno == ENOENT);
}

} // namespace platform
