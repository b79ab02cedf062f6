// The picture of an outing: the circuit from above coloured by speed, the speed over the
// distance of every lap laid over each other (the best lap bold), and each lap's time behind
// the best lap along the distance, with axes, units and a legend. PNG or SVG by the file's
// ending, drawn with Cairo and Pango.
//
//   auto status = velmora_track::plotOuting(outing, {.path = "outing.png", .width = 1920, .height = 1080});
//   if (!status) std::fprintf(stderr, "%s\n", status.error().c_str());
#pragma once

#include "common/result.h"
#include "tools/velmora-track/timed_outing.h"

#include <string>

namespace velmora_track {

// A picture smaller than this cannot hold its three panels readably.
inline constexpr int PLOT_MIN_WIDTH = 640, PLOT_MIN_HEIGHT = 400;
inline constexpr int PLOT_MAX_SIDE = 16384; // Cairo's own limit for an image
inline constexpr int PLOT_WIDTH = 1280, PLOT_HEIGHT = 800;

struct PlotOptions {
    std::string path; // ends in .png or .svg
    int width = PLOT_WIDTH, height = PLOT_HEIGHT;
};

// Writes the picture; a path of another kind or a file that cannot be written is an error
// naming it (ErrorKind::Invalid).
common::Status plotOuting(const TimedOuting& outing, const PlotOptions& options);

} // namespace velmora_track
