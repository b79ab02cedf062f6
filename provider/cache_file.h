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
#include "platform/base/storage/atomic_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace provider {

struct CacheFile {
    dashboard::CacheRecord record{};
    std::optional<std::string> timestampCache{}; // as the file holds it (Base64)
};

// Nothing for text that is not a JSON object. The friends list and the friends' profiles go
// into their compact form one by one as they are read, never all at once as a decoded tree.
std::optional<CacheFile> decodeCacheFile(std::string_view text);

// Encodes one record again and again, writing anew only the parts that changed since its last
// text and taking the rest from it: the whole file is written at every update, but a score
// list that arrives costs the text of one list. The friends list and the friends' profiles are
// texts already and are joined afresh each time. The caller names what it changed; the text is
// always the one encodeCacheFile gives for the record.
//
//   encoder.changed(&dashboard::CacheRecord::_leaderboardDetailsCache, boardId);
//   files.writeFrom(..., [&](auto& sink) { return encoder.encodeTo(record, {}, sink); });
class CacheFileEncoder {
public:
    using Field = platform::Json dashboard::CacheRecord::*;

    std::string encode(const dashboard::CacheRecord& record,
                       const std::optional<std::string>& timestampCache = std::nullopt);
    // The same text handed to sink in pieces of about FriendList::SPILL_BYTES as it is joined,
    // never whole; false once sink has refused a piece.
    bool encodeTo(const dashboard::CacheRecord& record,
                  const std::optional<std::string>& timestampCache, const platform::ByteSink& sink);
    // A sub-cache replaced or changed anywhere.
    void changed(Field field);
    // One entry of `_leaderboardDetailsCache` set or replaced.
    void changed(Field field, const std::string& key);
    // Nothing of the earlier text is used again.
    void forget();

private:
    void _update(const dashboard::CacheRecord& record);
    void _join(const dashboard::CacheRecord& record,
               const std::optional<std::string>& timestampCache, std::string& out,
               const std::function<void(std::string&)>& spill, bool sized) const;
    struct Part {
        bool valid = false;
        std::string text; // `"name":value`; for the map the entries below joined
        bool entriesValid = false;
        std::vector<std::pair<std::string, std::string>> entries; // key -> `"key":value`
        std::vector<std::string> dirty;                           // keys changed since
    };
    Part& _part(Field field);
    Part _parts[6];
};
// Sub-caches that the record lacks (null) and absent sign-in fields are left out. A secret of
// an earlier version is written back only while the credential storage cannot take it.
std::string encodeCacheFile(const dashboard::CacheRecord& record,
                            const std::optional<std::string>& timestampCache = std::nullopt);

} // namespace provider
