// The GPX reader: track and route points with their speed elements, else the distance over
// time from the point before (not over less than 0.1 s), and their <ele> and speed error
// where given. A speed element far above what the
// distance to the neighbouring points over their time allows is not used; when that holds for
// many points, the whole track is read from its positions, with one debug line. Points that do
// not parse and speeds above MAX_FIX_SPEED are skipped with one debug line each; a document
// that breaks keeps the points before the break; nothing throws.
//
//   platform::Track track = platform::parseGpx(text);
//   platform::GpxStream stream;  // or in pieces: stream.feed(piece) ..., stream.finish()
#pragma once

#include "platform/base/location/track.h"

#include <cstddef>
#include <string_view>

namespace platform {

// A longer piece of GPX markup (a tag with its attributes, a document type) ends the reading;
// the points before it are kept. A comment or a processing instruction, which carry no point,
// is skipped whatever its size.
inline constexpr std::size_t GPX_MARKUP_LIMIT = 64 * 1024;
// Elements nested deeper end the reading the same way: a track is five levels deep, and
// extensions add a few.
inline constexpr std::size_t GPX_DEPTH_LIMIT = 256;

Track parseGpx(std::string_view text);

// The reader fed in pieces (TrackStream): it holds one piece of markup at most, and the points
// read wait in its points, where finish() judges their speeds and rewrites them in place.
class GpxStream : public TrackStream {
public:
    GpxStream();                             // finish() returns the points as a Track
    explicit GpxStream(TrackPoints& points); // the points go into points (empty)
};

} // namespace platform
