// gpsfake playing an NMEA log through a real gpsd on a loopback port, for the tests of the
// live location path. gpsd opens the log's pseudo-terminal only when a client watches, and
// that open takes about a second of its own, so the play is held back until play(): every
// sentence of the log then reaches the client that watches. The destructor ends both.
//
//   velmora_test::GpsFake gps;
//   if (!gps.installed()) GTEST_SKIP() << "gpsfake or gpsd is not installed";
//   ASSERT_TRUE(gps.start(fixture, port));
//   ... the client connects and sends its watch ...
//   ASSERT_TRUE(gps.play());
#pragma once

#include "temp_dir.h"

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace velmora_test {

class GpsFake {
public:
    GpsFake() = default;
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;
    ~GpsFake();

    static bool installed();

    // Starts gpsd with log as its one device, played once at one sentence every cycle seconds
    // when play() says so. gpsfake starts gpsd itself, which takes seconds on a loaded
    // machine: this waits (up to 30 s) until it listens, so a client finds it at its first try.
    bool start(const std::string& log, int port, const char* cycle = "0.05");

    // Plays the log from its first sentence once gpsd has opened the device for a client's
    // watch (waiting up to 30 s for that): false when no client watched.
    bool play();

private:
    testsupport::TempDir _dir; // gpsfake's TMPDIR, where its control socket goes
    pid_t _child = -1;
    int _prompts = -1;      // gpsfake's standard input: each line lets one sentence go
    std::size_t _lines = 0; // the log's lines and the end of play gpsfake adds
    int _port = 0;
};

} // namespace velmora_test
