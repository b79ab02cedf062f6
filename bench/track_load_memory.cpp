// Peak memory of loading a track for replay: `load` reads it into the replay's store, as a
// run with --replay does, and hands it to the replay, which keeps it; `read` is the baseline,
// the same file read in the same pieces and nothing kept. Prints the peak resident set in KiB and the points kept (bench/track-load-memory
// runs both).
#include "platform/base/event_loop.h"
#include "platform/base/location/replay_location.h"
#include "platform/base/location/track.h"
#include "platform/base/location/track_store.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The high-water mark of this program's own memory: getrusage's would carry the parent's
// across exec.
long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "load" && std::string(argv[1]) != "read")) {
        std::fprintf(stderr, "usage: track_load_memory load|read TRACK\n");
        return 2;
    }
    std::size_t points = 0;
    if (std::string(argv[1]) == "read") {
        std::ifstream in(argv[2], std::ios::binary);
        std::vector<char> piece(64 * 1024);
        std::size_t lines = 0;
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount())
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                lines += piece[static_cast<std::size_t>(i)] == '\n';
        points = lines;
    } else {
        platform::TrackStore track;
        if (auto read = platform::readTrackFile(argv[2], track); !read) {
            std::fprintf(stderr, "%s\n", read.error().c_str());
            return 1;
        }
        points = track.size();
        platform::EventLoop loop(platform::EventLoop::ClockMode::Virtual);
        platform::ReplayLocationSource replay(loop, std::move(track));
    }
    std::printf("%ld %zu\n", peakKilobytes(), points);
    return 0;
}
