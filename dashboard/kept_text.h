// What the compact sub-caches of the cache record share: a decoded value kept as its compact
// JSON text, and the two forms a sub-cache may have besides its own container (absent from the
// record, or another value kept as it came, which readers take as empty).
//
//   std::string text = dashboard::keptText(record);   // what the file holds, no spare room
//   if (_form.appendJson(out)) return;                 // absent or another value: written
#pragma once

#include "platform/base/json.h"

#include <cstddef>
#include <optional>
#include <string>

namespace dashboard {

// The compact text of value, trimmed to its size: thousands are kept.
std::string keptText(const platform::Json& value);

class SubCacheForm {
public:
    // The sub-cache is its container (a list, a map).
    SubCacheForm() = default;
    static SubCacheForm absent();
    // A value that is not the container, kept as its text.
    static SubCacheForm other(const platform::Json& value);

    bool isContainer() const { return _kind == Kind::container; }
    bool isAbsent() const { return _kind == Kind::absent; }

    // For the two forms that are not the container: appends their text (nothing when absent)
    // and says true; false for the container, which its owner writes.
    bool appendJson(std::string& out) const;
    // Their text's size; none for the container.
    std::optional<std::size_t> jsonSize() const;
    // Their value (null when absent); none for the container.
    std::optional<platform::Json> toJson() const;

    bool operator==(const SubCacheForm&) const = default;

private:
    enum class Kind { container, absent, other };
    Kind _kind = Kind::container;
    std::string _other{};
};

} // namespace dashboard
