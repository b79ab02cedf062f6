// An exclusive lock on a data directory for the life of a run: two runs on one directory
// would each read, change and rewrite its files, and one's changes would be lost. The holder
// writes its process id into the lock file, so the run that is refused can say who holds it.
//
//   auto lock = platform::DataDirLock::take(places.dataDir);
//   if (!lock) return lock.error(); // names the directory and the other process
#pragma once

#include "common/result.h"

#include <string>

namespace platform {

class DataDirLock {
public:
    static constexpr const char* FILE_NAME = "velmora.lock";

    // Busy when another run holds it; the error names dir and, when known, that run's process.
    static common::Result<DataDirLock> take(const std::string& dir);

    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

private:
    explicit DataDirLock(int fd) : _fd(fd) {}
    int _fd = -1;
};

} // namespace platform
