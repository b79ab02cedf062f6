/*
 * Replaces files as a whole, reads them back and clears leftovers. New content goes to a temporary
 * file beside the target, is flushed and then renamed over it, and last the directory is flushed,
 * so a reader of the path meets the old content or the new, not a mixture. Writing a ready block
 * of bytes runs through the same path as writing from a producer. Reading comes in a plain form
 * and in one that takes only regular files up to a size limit.
 */
#include "platform/base/storage/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace platform {

namespace detail {

std::string failure(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The directory whose entry a rename changes: "a/b" gives "a", "/b" gives "/", a bare name gives
// ".".
std::string directoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// write may take fewer bytes than asked, so the loop goes on with the rest. On false, errno still
// holds the reason.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The system's text for err, with its kind; the caller names the file.
common::Error systemReason(int err) {
    common::Error e = common::failErrno("", err);
    e.message = std::strerror(err);
    return e;
}

} // namespace detail

std::optional<std::string> writeFileAtomically(const std::string& path, std::string_view bytes,
                                               unsigned mode) {
    return writeFileAtomicallyFrom(
        path, [bytes](const ByteSink& sink) { return sink(bytes); }, mode);
}

std::optional<std::string> writeFileAtomicallyFrom(const std::string& path,
                                                   const FileProducer& produce, unsigned mode) {
    // A unique temporary name, so two writers never share one half-written file.
    static std::mt19937_64 rng{std::random_device{}()};
    // It stays in the target's directory because rename cannot cross file systems, and
    // removeStaleTemporaries finds leftovers by the ".tmp-" part.
    const std::string temp =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(rng() % 1000000000ULL);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return detail::failure("cannot create", temp, errno);
    // The mode given to open is masked by the umask; owner-only files must be exact.
    int writeError = 0;
    // Remembers the first failure and refuses later pieces, so a producer that ignores a false
    // return cannot get a file with a gap accepted.
    const ByteSink sink = [fd, &writeError](std::string_view piece) {
        if (!writeError && !detail::writeAll(fd, piece)) writeError = errno;
        return writeError == 0;
    };
    bool produced = false;
    if (::fchmod(fd, mode) == 0) {
        produced = produce(sink);
        // The producer may have changed errno since the failed write, so the saved value is put
        // back for the report.
        if (writeError) errno = writeError;
    }
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (!produced || writeError || ::fsync(fd) != 0) {
        // A producer that gave up wrote no system error of its own.
        const int err = !produced && !writeError ? ECANCELED : errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return detail::failure("cannot write", temp, err);
    }
    if (::close(fd) != 0) {
        // Saved first, since unlink may overwrite errno.
        const int err = errno;
        ::unlink(temp.c_str());
        return detail::failure("cannot write", temp, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return detail::failure("cannot replace", path, err);
    }
    // The new content is already in place here. An error from the steps below means only that the
    // rename may not survive a power loss.
    const std::string dir = detail::directoryOf(path);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return detail::failure("cannot open directory", dir, errno);
    const int rc = ::fsync(dfd);
    const int err = errno;
    ::close(dfd);
    if (rc != 0) return detail::failure("cannot flush directory", dir, err);
    return std::nullopt;
}

// Takes the first free number: with ".corrupt-1" present, the file becomes ".corrupt-2". Nothing
// is returned when the rename fails.
std::optional<std::string> moveAside(const std::string& path) {
    for (int n = 1;; ++n) {
        const std::string aside = path + ".corrupt-" + std::to_string(n);
        struct stat st {};
        if (::stat(aside.c_str(), &st) == 0) continue;
        if (std::rename(path.c_str(), aside.c_str()) != 0) return std::nullopt;
        return aside;
    }
}

std::optional<std::string> readWholeFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file leaves error untouched, so a caller that passes an empty string can tell
        // absence from a failed open.
        if (error && errno != ENOENT) *error = std::strerror(errno);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (error) *error = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

common::Result<std::string> readStoredFile(const std::string& path, std::size_t limit) {
    // Non-blocking, so opening a FIFO that has no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return detail::systemReason(errno);
    struct stat st {};
    // Asks the open descriptor, not the path, so the file checked is the one that is read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return detail::systemReason(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return common::fail("not a regular file", common::ErrorKind::Invalid);
    }
    const auto tooLarge = [&] {
        return common::fail("larger than " + std::to_string(limit) + " bytes",
                            common::ErrorKind::TooLarge);
    };
    // Refuses an oversized file before any memory is reserved for it.
    if (static_cast<std::uintmax_t>(st.st_size) > limit) {
        ::close(fd);
        return tooLarge();
    }
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    // One byte past the limit tells a file that grew while it was read.
    while (out.size() <= limit) {
        const std::size_t room = limit - out.size();
        // With limit 100 and 100 bytes read, room is 0 and want is 1: one more byte makes 101 and
        // is refused, while end of file accepts exactly 100. The 1 is added only to a room smaller
        // than the buffer, so it cannot overflow.
        const std::size_t want = room >= sizeof buf ? sizeof buf : room + 1;
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return detail::systemReason(err);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (out.size() > limit) return tooLarge();
    return out;
}

void removeStaleDownloads(const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // mkostemp's six characters after ".part-".
        const auto at = name.rfind(".part-");
        // Six characters of ".part-" and six random ones make 12: in "map.png.part-a1B2c3" at is 7
        // and the size 19. A name with nothing before ".part-" is left alone.
        if (at == std::string::npos || at == 0 || name.size() != at + 12) continue;
        // is_regular_file follows links, so the second test catches links to anything else; remove
        // deletes the link, not its target.
        if (entry.is_regular_file(ec) || entry.is_symlink(ec))
            std::filesystem::remove(entry.path(), ec);
    }
}

// Matches temporaries of every process, so call it only while nobody is writing this path: a live
// writer's file would go too.
void removeStaleTemporaries(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + ".tmp-";
    std::error_code ec;
    const auto dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (entry.path().filename().string().starts_with(prefix))
            std::filesystem::remove(entry.path(), ec);
    }
}

common::Status makeDirectories(const std::string& dir, unsigned mode) {
    if (dir.empty()) return common::fail("no directory named", common::ErrorKind::Invalid);
    std::string part;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 passes over a leading slash: "/a/b" makes "/a", then finds no
        // further slash and makes "/a/b".
        pos = dir.find('/', pos + 1);
        part = dir.substr(0, pos);
        if (part.empty()) continue;
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return common::failErrno("cannot create " + part);
    }
    // EEXIST above may also stand for a plain file of that name, so the final path is checked
    // here. Directories that already existed keep their own mode.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return common::failErrno("cannot create " + dir);
    if (!S_ISDIR(st.st_mode)) return common::fail(dir + " is not a directory");
    return {};
}

} // namespace platform
