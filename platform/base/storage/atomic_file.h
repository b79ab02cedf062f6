// Whole-file writes that a crash cannot tear: the bytes go to a temporary file in the same
// directory, are flushed to disk, renamed over the target, and the directory is flushed too.
// A reader sees the old file or the new one, never a mix.
//
//   if (auto err = platform::writeFileAtomically(path, text, 0600)) platform::log(*err);
#pragma once

#include "common/result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing on success, else a description of the failure (it names the path, never the bytes).
[[nodiscard]] std::optional<std::string>
writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// Takes one piece of a file being written; false once a write has failed.
using ByteSink = std::function<bool(std::string_view piece)>;
// Makes a file's bytes piece by piece into the sink, so a large file is never held whole;
// false when it could not (the file is then not replaced).
using FileProducer = std::function<bool(const ByteSink& sink)>;
// As writeFileAtomically, with the bytes written as produce gives them.
[[nodiscard]] std::optional<std::string>
writeFileAtomicallyFrom(const std::string& path, const FileProducer& produce, unsigned mode = 0644);
// The whole file, or nothing when it cannot be read. When error is given it is set to the
// system's reason, unless the file is simply not there: a caller that would write the file
// anew must never do so over one that exists but could not be read.
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
// A stored file of ours (preferences, secrets, settings, the cache file), read whole: opened
// without blocking and read only when it is a regular file of at most limit bytes, so a FIFO,
// a device or a huge file put in its place can neither hang the start nor fill the memory.
// NotFound when it is not there; Invalid when it is no regular file; TooLarge above limit.
// The reason names no path: the caller says which file it is.
common::Result<std::string> readStoredFile(const std::string& path, std::size_t limit);
// Removes PATH.tmp-* files that a writer killed between creating and renaming left behind.
void removeStaleTemporaries(const std::string& path);
// Removes the NAME.part-XXXXXX files in dir that downloads killed before their rename left.
void removeStaleDownloads(const std::string& dir);
// Renames an unreadable file to PATH.corrupt-N (the first N not taken), so it is kept for a
// look and never overwritten. The new path, or nothing when it could not be moved.
std::optional<std::string> moveAside(const std::string& path);
// Creates dir and its parents with mode for the ones it makes; the reason when that fails.
common::Status makeDirectories(const std::string& dir, unsigned mode = 0755);

} // namespace platform
