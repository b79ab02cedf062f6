/*
 * Opens a file by path in steps that can each refuse it, and reads it whole when asked.
 * openNamedFile opens first and judges the open descriptor afterwards: its kind, then its size,
 * and last it restores blocking reads. readNamedFile builds on that but counts the bytes again as
 * they arrive, since the size taken at opening is only a snapshot. FileHandle closes the
 * descriptor on the early returns.
 */
#include "platform/base/storage/named_file.h"

#include "platform/base/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

// The source is left with -1, which the destructor skips, so the descriptor is closed once, by its
// new owner.
FileHandle::FileHandle(FileHandle&& other) noexcept
    : size(other.size), _fd(std::exchange(other._fd, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = std::exchange(other._fd, -1);
        size = other.size;
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (_fd >= 0) ::close(_fd);
}

std::string shownPath(std::string_view path) {
    return logExcerpt(path, 1024);
}

namespace detail {

std::string cannotRead(std::string_view what, const std::string& path) {
    return "cannot read " + std::string(what) + " " + shownPath(path);
}

} // namespace detail

common::Result<FileHandle>
openNamedFile(const std::string& path, std::optional<std::uint64_t> limit, std::string_view what) {
    if (path.empty())
        return common::fail(std::string(what) + ": no file named", common::ErrorKind::Invalid);
    // Non-blocking, so a FIFO without a writer, or a device, is refused rather than waited on;
    // no controlling terminal from a tty named by mistake.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) return common::failErrno(detail::cannotRead(what, path));
    struct stat st {};
    // Asks the descriptor, not the path, so the file checked is the one later read, even if the
    // path is replaced meanwhile.
    if (::fstat(file.get(), &st) != 0) return common::failErrno(detail::cannotRead(what, path));
    if (!S_ISREG(st.st_mode))
        return common::fail(detail::cannotRead(what, path) + ": not a regular file",
                            common::ErrorKind::Invalid);
    file.size = static_cast<std::uint64_t>(st.st_size);
    if (limit && file.size > *limit)
        return common::fail(detail::cannotRead(what, path) + ": larger than " +
                                std::to_string(*limit) + " bytes",
                            common::ErrorKind::TooLarge);
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return common::failErrno(detail::cannotRead(what, path));
    return file;
}

common::Result<std::string> readNamedFile(const std::string& path, std::uint64_t limit,
                                          std::string_view what) {
    auto file = openNamedFile(path, limit, what);
    if (!file) return file.failure();
    std::string out;
    out.reserve(static_cast<std::size_t>(file->size));
    char buf[65536];
    // A file that grows while it is read stops at the limit and one byte more.
    while (out.size() <= limit) {
        const std::uint64_t room = limit - out.size();
        // Asks for one byte beyond the room left, to tell a full file from an oversized one. With
        // limit 100 and 100 bytes held, room is 0 and want is 1: end of file returns the text,
        // while one more byte makes 101 and leaves the loop for the error below.
        const std::size_t want = room >= sizeof buf ? sizeof buf : std::size_t(room) + 1;
        const ssize_t n = ::read(file->get(), buf, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return common::failErrno(detail::cannotRead(what, path));
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return common::fail(detail::cannotRead(what, path) + ": larger than " + std::to_string(limit) +
                            " bytes",
                        common::ErrorKind::TooLarge);
}

} // namespace platform
