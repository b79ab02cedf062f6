/*
 * Sits between a location source and its listener and writes each usable fix to a GPX file before
 * the listener gets it. The writer is made at the first fix with a position, or earlier by
 * prepare() when one file was asked for. A failed open or write sets _failed, which ends the
 * recording for good while events still reach the listener. The free functions look after the
 * directory: they complete cut tracks before a run and remove the oldest when a new file is
 * opened.
 */
#include "platform/base/location/track_log.h"

#include "platform/base/event_loop.h"
#include "platform/base/log.h"
#include "platform/base/storage/atomic_file.h"
#include "platform/base/storage/named_file.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

std::vector<std::string> trackFiles(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing directory gives an empty list, and an error on the way ends the walk with the
    // names found so far.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test leaves out a file called just ".gpx"; a marker, which ends in ".open",
        // is not listed either.
        if (name.size() > 4 && name.ends_with(".gpx") && it->is_regular_file(ec))
            names.push_back(name);
    }
    // Named by their start, so the order of the names is that of the outings.
    std::sort(names.begin(), names.end());
    return names;
}

void completeCutTracks(const std::string& directory) {
    for (const std::string& name : trackFiles(directory)) {
        const std::string path = directory + "/" + name;
        auto mended = completeTrackFile(path);
        if (!mended && mended.kind() == common::ErrorKind::Invalid) {
            // Nothing to keep in it, and it would be found again at every start: kept aside
            // once, under a name no start reads as a track.
            std::error_code ec;
            // The marker goes first, so that it does not stay behind without its track.
            fs::remove(openMarker(path), ec);
            if (auto aside = moveAside(path))
                log("Track log: " + mended.error() + "; moved aside to " + shownPath(*aside));
            else
                log("Track log: " + mended.error() + "; it cannot be moved aside");
        } else if (!mended) {
            // Other failures leave the file and its marker in place, so a later start tries again.
            log("Track log: " + mended.error());
        } else if (*mended) {
            log("Track log: completed the track " + shownPath(name) +
                ", which a cut had left open");
        }
    }
}

void capTracks(const std::string& directory, std::size_t keep) {
    auto names = trackFiles(directory);
    // names.size() - i is the number still kept: with 102 names and keep 100, i = 0 and 1 are
    // removed and 100 > 100 ends the loop. With keep 0 it ends at i = names.size(), so the
    // subtraction does not wrap.
    for (std::size_t i = 0; names.size() - i > keep; ++i) {
        std::error_code ec;
        fs::remove(openMarker(directory + "/" + names[i]), ec);
        if (fs::remove(directory + "/" + names[i], ec))
            log("Track log: removed the oldest track " + shownPath(names[i]) + " (keeping " +
                std::to_string(keep) + ")");
        else
            log("Track log: cannot remove the track " + shownPath(names[i]) + ": " + ec.message());
    }
}

RecordedLocationSource::RecordedLocationSource(EventLoop& loop,
                                               std::unique_ptr<LocationService> source,
                                               TrackLogOptions options)
    : _loop(loop), _source(std::move(source)), _options(std::move(options)) {
    // Tracks that a kill or a power cut left open are whole again before this run's.
    if (!_options.file) completeCutTracks(_options.directory);
}

RecordedLocationSource::~RecordedLocationSource() {
    // The source's callback captures this, so it is taken away before the members go.
    _source->setListener({});
}

common::Status RecordedLocationSource::prepare() {
    if (!_options.file || _writer) return {};
    // No fix has come yet, so the wall clock gives the start time.
    auto writer = GpxTrackWriter::create(*_options.file, _loop.wallTimeMs());
    if (!writer) return writer.failure();
    _writer = std::move(*writer);
    log("Track log: recording to " + shownPath(_writer->path()));
    return {};
}

void RecordedLocationSource::setListener(LocationListener listener) {
    _listener = std::move(listener);
    // Detaching the source also pauses the recording; the writer stays, and a later listener goes
    // on in the same file.
    if (!_listener) {
        _source->setListener({});
        return;
    }
    _source->setListener([this](const LocationEvent& event) {
        // Written first, so that a listener calling markRecord() finds this very fix in _lastFix.
        record(event);
        if (auto l = _listener) l(event);
    });
}

// Makes the writer and tells whether it could. The cap applied at the end is at least 1, since a
// cap of 0 would remove the file just opened.
bool RecordedLocationSource::open(std::int64_t startMs) {
    std::string path;
    if (_options.file) {
        path = *_options.file;
    } else {
        if (!makeDirectories(_options.directory, 0700)) {
            log("Track log: cannot create " + shownPath(_options.directory) +
                "; this outing is not recorded");
            return false;
        }
        const auto t = static_cast<std::time_t>(startMs / 1000);
        std::tm tm{};
        localtime_r(&t, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%S", &tm);
        path = _options.directory + "/" + stamp + ".gpx";
        // A second outing within the same second gets "-2" before the extension, a third "-3".
        for (int n = 2; fs::exists(path); ++n)
            path = _options.directory + "/" + stamp + "-" + std::to_string(n) + ".gpx";
    }
    auto writer = GpxTrackWriter::create(path, startMs);
    if (!writer) {
        log("Track log: " + writer.error() + "; this outing is not recorded");
        return false;
    }
    _writer = std::move(*writer);
    log("Track log: recording to " + shownPath(path));
    // The new file counts: the cap holds with it.
    if (!_options.file) capTracks(_options.directory, std::max<std::size_t>(_options.keepFiles, 1));
    return true;
}

void RecordedLocationSource::record(const LocationEvent& event) {
    // An error event leaves _lastFix as it was; a fix that is not written clears it.
    if (event.isError) return;
    // A waypoint goes only where the fix that set the record was written.
    _lastFix.reset();
    if (_failed || !plausibleSpeed(event.speed)) return;
    const std::int64_t timeMs = event.fix.timeMs ? *event.fix.timeMs : _loop.wallTimeMs();
    if (!event.fix.latitude || !event.fix.longitude) {
        if (!_toldNoPosition) log("Track log: fixes without a position are not written");
        _toldNoPosition = true;
        return;
    }
    if (!_writer && !open(timeMs)) {
        _failed = true;
        return;
    }
    if (auto s = _writer->addPoint(timeMs, event.speed, event.fix); !s) {
        log("Track log: " + s.error() + "; the rest of this outing is not recorded");
        _failed = true;
        return;
    }
    // Set only after addPoint() succeeded, which is what markRecord() relies on.
    _lastFix = TrackWaypoint{timeMs, *event.fix.latitude, *event.fix.longitude, {}, {}};
}

void RecordedLocationSource::markRecord(const std::string& name, const std::string& description) {
    if (!_writer || _failed || !_lastFix) return;
    TrackWaypoint w = *_lastFix;
    w.name = name;
    w.description = description;
    markWaypoint(w);
}

void RecordedLocationSource::markWaypoint(const TrackWaypoint& w) {
    if (!_writer || _failed) return;
    if (auto s = _writer->addWaypoint(w); !s) {
        log("Track log: " + s.error() + "; the rest of this outing is not recorded");
        // Points and waypoints share one file and one flag: a waypoint that fails stops the points
        // too.
        _failed = true;
    }
}

} // namespace platform
