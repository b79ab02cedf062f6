// The NMEA reader: speeds over ground from RMC and VTG sentences, one point per fix time. The
// sentences of a fix (GGA, VTG and RMC, in any order) count once: the RMC's speed, else the
// VTG's (which carries no time and takes that of the sentence before it), none when the RMC
// says the data is void; the altitude is the GGA's of the same time. A time that goes back (logs appended to one another) starts a new
// segment, laid after the fix before at the receiver's usual interval, with one debug line.
// Sentences are found among binary frames on the same line. Lines that do not parse and
// speeds above MAX_FIX_SPEED are skipped with one debug line each; nothing throws.
//
//   platform::Track track = platform::parseNmea(text);
//   platform::NmeaStream stream;  // or in pieces: stream.feed(piece) ..., stream.finish()
//   platform::NmeaStream into(store);  // straight into a TrackPoints, such as the replay's
#pragma once

#include "platform/base/location/track.h"

#include <cstddef>
#include <string_view>

namespace platform {

// A longer line is skipped whole with one debug line, and never held: a real sentence has at
// most 82 characters.
inline constexpr std::size_t NMEA_LINE_LIMIT = 1024;

Track parseNmea(std::string_view text);

// NMEA checksum check of one sentence "$...*HH" (without line end); sentences without '*' pass.
bool nmeaChecksumOk(std::string_view sentence);

// The reader fed in pieces (TrackStream): it holds one line at most, gives each fix to its
// points as soon as the time moves on, and finish() reads the last line when the text does
// not end with a line feed.
class NmeaStream : public TrackStream {
public:
    NmeaStream();                             // finish() returns the points as a Track
    explicit NmeaStream(TrackPoints& points); // the points go into points (empty)
};

} // namespace platform
