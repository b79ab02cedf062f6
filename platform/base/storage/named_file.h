// Files the user names on the command line (a replay, a script, a settings or certificate file,
// a circuit, a track to record): opened without blocking and never into a FIFO, a device or a
// folder, and refused at once unless a regular file of at most the size its use allows. The
// errors name the file, with its control characters escaped.
//
//   auto text = platform::readNamedFile(path, SCRIPT_LIMIT, "the script");
//   if (!text) return text.failure(); // "cannot read the script /tmp/x: not a regular file"
#pragma once

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Above the largest track the app writes: a whole day at 25 fixes a second (2,160,000 points),
// each with every element and extension the writer gives it (under 400 bytes), and its
// waypoints.
inline constexpr std::uint64_t TRACK_FILE_LIMIT = std::uint64_t(2) << 30;

// An open descriptor, closed with its owner.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : _fd(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();
    int get() const { return _fd; }
    std::uint64_t size = 0; // when it was opened

private:
    int _fd = -1;
};

// A path as a log line or a message shows it: control characters and bytes that are no UTF-8
// as escapes, so a name can neither break a line nor reach a terminal as a command.
std::string shownPath(std::string_view path);

// Opens path for reading: a regular file of at most limit bytes (none: any size, for a file read
// as a stream), blocking reads after the check. what says which file it is ("the replay").
common::Result<FileHandle> openNamedFile(const std::string& path,
                                         std::optional<std::uint64_t> limit, std::string_view what);
// The whole of such a file.
common::Result<std::string> readNamedFile(const std::string& path, std::uint64_t limit,
                                          std::string_view what);

} // namespace platform
