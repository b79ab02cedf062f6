// The track log: a location source that writes every fix it passes on into a GPX track file
// (track_writer.h), one file per outing in the tracks directory, named by the outing's start
// ("2026-12-23T10-00-00.gpx"), or the one file asked for. Fixes without a position are not
// written (GPX has no point without one). At the start, tracks that a kill or a cut left open
// are completed; with the first file of a run the oldest beyond the cap are removed; one log
// line each.
//
//   platform::RecordedLocationSource recorded(loop, std::move(gps), {.directory = dir});
//   recorded.setListener(onLocation);          // fixes are written, then passed on
//   recorded.markRecord("Top speed 244.02 km/h", "today's record");
#pragma once

#include "platform/base/location/location.h"
#include "platform/base/location/track_writer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class EventLoop;

struct TrackLogOptions {
    std::string directory{};             // a file per outing in it
    std::optional<std::string> file{};   // this one file instead
    std::size_t keepFiles = KEEP_TRACKS; // the directory's cap
    static constexpr std::size_t KEEP_TRACKS = 100;
};

class RecordedLocationSource final : public LocationService {
public:
    RecordedLocationSource(EventLoop& loop, std::unique_ptr<LocationService> source,
                           TrackLogOptions options);
    ~RecordedLocationSource() override;
    // With a file asked for, makes it now, so that a file that cannot be made is an error of
    // the start, not a silent loss at the first fix.
    common::Status prepare();
    void setListener(LocationListener listener) override;
    // A waypoint at the place and time of the last fix written; nothing before the first.
    void markRecord(const std::string& name, const std::string& description);
    // A waypoint at a place and time of its own (a lap's crossing, between two fixes); nothing
    // before the first fix.
    void markWaypoint(const TrackWaypoint& waypoint);
    // The file being written; empty before the first fix.
    std::string path() const { return _writer ? _writer->path() : std::string(); }
    LocationService& source() { return *_source; }

private:
    void record(const LocationEvent& event);
    bool open(std::int64_t startMs);

    EventLoop& _loop;
    std::unique_ptr<LocationService> _source;
    TrackLogOptions _options;
    LocationListener _listener;
    std::unique_ptr<GpxTrackWriter> _writer;
    bool _failed = false;
    bool _toldNoPosition = false;
    std::optional<TrackWaypoint> _lastFix; // its place and time
};

// The track files of a directory ("*.gpx"), oldest first.
std::vector<std::string> trackFiles(const std::string& directory);
// Completes each track of directory that a cut left open, one log line each.
void completeCutTracks(const std::string& directory);
// Removes the oldest tracks of directory until keep are left, one log line each.
void capTracks(const std::string& directory, std::size_t keep);

} // namespace platform
