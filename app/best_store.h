// The best results kept across outings, one JSON object per key (a circuit's name) in one file
// of the data folder (best-laps.json for the laps; other kinds of result use files of their
// own). Every save replaces the file atomically, as the preferences do, so a best survives a
// crash or a kill at any moment and the file is never seen half-written.
//
//   app::BestStore bests(dataDir + "/best-laps.json", "Best laps");
//   if (auto best = bests.read("Velmora Ring")) ...;
//   (void)bests.save("Velmora Ring", record);
#pragma once

#include "platform/base/json.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace app {

class BestStore {
public:
    // Far above any real store (a few circuits' best laps with their fixes).
    static constexpr std::size_t MAX_FILE_BYTES = 32 << 20;

    // A file that does not parse is moved aside to PATH.corrupt-N (a log line says where) and
    // the store starts empty; one that is there but cannot be read is left alone, and then
    // every save is refused. what names the store on the log ("Best laps").
    BestStore(std::string path, std::string what);
    std::optional<platform::Json> read(const std::string& key) const;
    // False when the file could not be written (the store keeps its earlier values, logs why).
    [[nodiscard]] bool save(const std::string& key, platform::Json value);
    const std::string& path() const { return _path; }

private:
    std::string _path;
    std::string _what;
    std::string _openError;
    std::map<std::string, platform::Json> _values;
};

} // namespace app
