// The file form of the provider's cache record: one JSON object, plain UTF-8 text, with the
// sub-caches under their own names and the sign-in fields `_loginMode` and `_sessionCache`.
// Every key is optional when read; an empty container may have been written as [] or {} and
// reads as empty either way. Files of earlier versions may hold the login secret as Base64
// in `_timestampCache`, which is read but never written.
//
//   std::string text = provider::encodeCacheFile(record);
//   if (auto file = provider::decodeCacheFile(text)) use(file->record);
#pragma once

#include "dashboard/cache.h"

#include <optional>
#include <string>
#include <string_view>

namespace provider {

struct CacheFile {
    dashboard::CacheRecord record{};
    std::optional<std::string> timestampCache{}; // as the file holds it (Base64)
};

// Nothing for text that is not a JSON object.
std::optional<CacheFile> decodeCacheFile(std::string_view text);
// Sub-caches that the record lacks (null) and absent sign-in fields are left out. A secret of
// an earlier version is written back only while the credential storage cannot take it.
std::string encodeCacheFile(const dashboard::CacheRecord& record,
                            const std::optional<std::string>& timestampCache = std::nullopt);

} // namespace provider
