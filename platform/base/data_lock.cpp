#include "platform/base/data_lock.h"

#include "platform/base/storage/named_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <utility>

namespace platform {

namespace detail {

// The process id the holder wrote, or "" when the file holds none.
std::string holderOf(int fd) {
    char buf[32] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string pid;
    for (ssize_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(buf[i])); ++i)
        pid += buf[i];
    return pid;
}

} // namespace detail

common::Result<DataDirLock> DataDirLock::take(const std::string& dir) {
    const std::string path = dir + "/" + FILE_NAME;
    const std::string shown = shownPath(path);
    // Never through a link, and never waiting on what is not a plain file.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return common::failErrno("cannot open the lock file " + shown);
    DataDirLock lock(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return common::fail("the lock file " + shown + " is not a regular file");
    // A hard link shares its content with another file, which the pid would overwrite.
    if (st.st_nlink != 1)
        return common::fail("the lock file " + shown +
                            " has other names (hard links); refusing to write into it");
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return common::failErrno("cannot lock " + shown);
        const std::string pid = detail::holderOf(fd);
        return common::fail("the data directory " + shownPath(dir) + " is in use by another run" +
                                (pid.empty() ? std::string() : " (process " + pid + ")"),
                            common::ErrorKind::Busy);
    }
    // Should this fail the lock holds all the same; only a refused run's message lacks the id.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return lock;
}

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    // Closing the last descriptor releases the lock; the file stays for the next run.
    if (_fd >= 0) ::close(_fd);
}

} // namespace platform
