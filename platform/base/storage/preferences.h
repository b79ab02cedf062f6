// The preference store: a persistent key-value store whose values keep their type, a number
// or a text. read gives the stored value or nothing; save stores one or more keys in one step.
// FilePreferenceStore keeps them in one JSON file that every save replaces atomically, so a
// saved value survives a crash at any moment and the file is never seen half-written.
//
//   prefs.save({{"maxSpeedEverPreference", 12.5}, {"dateOfTodayRecordPreference", "2026-12-23"}});
//   if (auto v = prefs.read("maxSpeedEverPreference")) speed = platform::numberOr(*v, 0);
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// A number (all numbers are real, whole ones included) or a text.
using PreferenceValue = std::variant<double, std::string>;
using PreferenceEntries = std::vector<std::pair<std::string, PreferenceValue>>;

inline bool isNumber(const PreferenceValue& v) {
    return std::holds_alternative<double>(v);
}
inline bool isText(const PreferenceValue& v) {
    return std::holds_alternative<std::string>(v);
}
inline double numberOr(const PreferenceValue& v, double fallback) {
    const double* d = std::get_if<double>(&v);
    return d ? *d : fallback;
}
inline std::string textOr(const PreferenceValue& v, std::string fallback) {
    const std::string* s = std::get_if<std::string>(&v);
    return s ? *s : std::move(fallback);
}

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    virtual std::optional<PreferenceValue> read(std::string_view key) const = 0;
    // Stores every entry at once: after a crash either all of them or none are on disk.
    // False when the write failed (the store then keeps its earlier values and logs why).
    virtual bool save(const PreferenceEntries& entries) = 0;
    // Every stored key with its value, in key order (the shell's `preferences` dump).
    virtual PreferenceEntries all() const = 0;
};

// One JSON object in a file. A file that does not parse is moved aside to PATH.corrupt-N (a
// debug line says where) and the store starts empty; it is never silently overwritten. A file
// larger than MAX_FILE_BYTES is moved aside too, and the values that fit (numbers first) are
// kept from it; a save that would make the file larger is refused. A file
// that is there but cannot be read (permissions) is left alone: the store reads as empty,
// refuses every save and says why in openError. A failed save is logged once, until one
// succeeds again.
class FilePreferenceStore final : public PreferenceStore {
public:
    // Far above any real store (a few dozen keys); a larger file is not ours to read.
    static constexpr std::size_t MAX_FILE_BYTES = 1 << 20;
    // A larger file found at the start is moved aside, and what fits of its values read from
    // it, up to this size; above it the store starts empty (the file kept aside).
    static constexpr std::size_t SALVAGE_BYTES = 64 << 20;
    explicit FilePreferenceStore(std::string path);
    std::optional<PreferenceValue> read(std::string_view key) const override;
    bool save(const PreferenceEntries& entries) override;
    PreferenceEntries all() const override;
    const std::string& path() const { return _path; }
    // Empty unless the file exists but could not be read; then it names the file and why.
    const std::string& openError() const { return _openError; }

private:
    void _saveFailed(const std::string& why);
    void _salvage();
    std::string _path;
    std::string _openError;
    bool _failureLogged = false;
    std::map<std::string, PreferenceValue, std::less<>> _values;
};

// The file form: a JSON object of numbers and texts. Nothing when text is not such an object.
std::optional<std::map<std::string, PreferenceValue, std::less<>>>
parsePreferences(std::string_view text);
std::string formatPreferences(const std::map<std::string, PreferenceValue, std::less<>>& values);

} // namespace platform
