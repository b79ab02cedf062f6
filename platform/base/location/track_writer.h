// One outing's track as a GPX 1.1 file, written as the fixes come: each point goes out with the
// closing tags in one small write at their place, so the file is a whole document after each
// write; the waypoints (which GPX puts before the track) fill a region reserved for them ahead
// of it. A kill can cut a write only where it crosses a page of the file, and a power cut loses
// what was not flushed (at most the last second): a file left open (its PATH.open marker is
// still there) is checked whole and mended by completeTrackFile at the next start.
//
//   auto writer = platform::GpxTrackWriter::create(path, loop.wallTimeMs());
//   if (writer) (void)(*writer)->addPoint(timeMs, speed, event.fix);
//   (void)(*writer)->addWaypoint({timeMs, lat, lon, "Top speed 244.02 km/h", "today's record"});
#pragma once

#include "common/result.h"
#include "platform/base/location/location.h"
#include "platform/base/location/track_repair.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct TrackWaypoint {
    std::int64_t timeMs = 0; // UTC, milliseconds since the epoch
    double latitude = 0, longitude = 0;
    std::string name{};
    std::string description{};
    std::string type = "record"; // what marks it: "record", "lap"
};

class GpxTrackWriter {
public:
    // Creates path (replacing a file there) holding an empty track that starts at startMs.
    static common::Result<std::unique_ptr<GpxTrackWriter>> create(const std::string& path,
                                                                  std::int64_t startMs);
    ~GpxTrackWriter();
    GpxTrackWriter(const GpxTrackWriter&) = delete;
    GpxTrackWriter& operator=(const GpxTrackWriter&) = delete;

    // One track point; fix must hold a position (GPX has no point without one).
    common::Status addPoint(std::int64_t timeMs, double speed, const FixDetails& fix);
    common::Status addWaypoint(const TrackWaypoint& waypoint);

    const std::string& path() const { return _path; }
    std::size_t points() const { return _points; }

private:
    GpxTrackWriter(std::string path, int fd);
    common::Status writeAt(std::int64_t offset, const std::string& bytes);
    common::Status rewriteWithRoom(std::size_t room);
    void syncNowAndThen();

    std::string _path;
    int _fd = -1;
    std::string _head;      // up to the waypoints' region
    std::string _waypoints; // the region's waypoints
    std::size_t _region = 0;
    std::int64_t _tailAt = 0; // where the closing tags start
    std::size_t _points = 0;
    std::int64_t _lastSyncMs = 0; // steady clock
};

// "2026-12-23T10:00:00.500Z" of a time in milliseconds since the epoch.
std::string gpxTime(std::int64_t ms);

// A text as GPX element content: &, <, > and ' written as entities.
std::string gpxEscaped(const std::string& text);

} // namespace platform
