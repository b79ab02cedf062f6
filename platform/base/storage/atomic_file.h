// Whole-file writes that a crash cannot tear: the bytes go to a temporary file in the same
// directory, are flushed to disk, renamed over the target, and the directory is flushed too.
// A reader sees the old file or the new one, never a mix.
//
//   if (auto err = platform::writeFileAtomically(path, text, 0600)) platform::log(*err);
#pragma once

#include "common/result.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Nothing on success, else a description of the failure (it names the path, never the bytes).
[[nodiscard]] std::optional<std::string>
writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// The whole file, or nothing when it cannot be read. When error is given it is set to the
// system's reason, unless the file is simply not there: a caller that would write the file
// anew must never do so over one that exists but could not be read.
std::optional<std::string> readWholeFile(const std::string& path, std::string* error = nullptr);
// Removes PATH.tmp-* files that a writer killed between creating and renaming left behind.
void removeStaleTemporaries(const std::string& path);
// Renames an unreadable file to PATH.corrupt-N (the first N not taken), so it is kept for a
// look and never overwritten. The new path, or nothing when it could not be moved.
std::optional<std::string> moveAside(const std::string& path);
// Creates dir and its parents with mode for the ones it makes; the reason when that fails.
common::Status makeDirectories(const std::string& dir, unsigned mode = 0755);

} // namespace platform
