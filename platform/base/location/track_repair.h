// The next start's repair of a track file that a kill or a power cut left open: read from the
// file's end and mended in place, so a track of any size costs a few pieces of memory. The whole
// waypoints and the points up to the last whole one are kept, and the document closed.
//
//   auto mended = platform::completeTrackFile(path);
//   if (!mended) log(mended.error()); else if (*mended) log("completed");
#pragma once

#include "common/result.h"

#include <cstddef>
#include <string>

namespace platform {

// What ends every track document the writer makes, after its last point.
inline constexpr const char* GPX_TRACK_TAIL = "</trkseg></trk>\n</gpx>\n";
// How far from its end a cut track's last whole point may be: one point, one page torn by the
// cut, and the tail. A file whose last point is further back is no track that a cut left open.
inline constexpr std::size_t CUT_REACH = 1 << 20;

// True when it was mended, false when it was whole; a failure when it cannot be read or
// written, and one of kind Invalid when it holds no track to keep (cut before its first point,
// or no track of ours at all).
common::Result<bool> completeTrackFile(const std::string& path);
// The marker of a track being written: PATH.open.
std::string openMarker(const std::string& path);

} // namespace platform
