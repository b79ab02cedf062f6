// gpsfake playing an NMEA log through a real gpsd on a loopback port, for the tests of the
// live location path. The gpsd is up when start() returns true; the destructor ends both.
//
//   velmora_test::GpsFake gps;
//   if (!gps.installed()) GTEST_SKIP() << "gpsfake or gpsd is not installed";
//   ASSERT_TRUE(gps.start(fixture, port));
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace velmora_test {

// Whether something accepts TCP connections on the loopback port within the limit.
inline bool waitForListener(int port, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        if (up) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class GpsFake {
public:
    GpsFake() = default;
    GpsFake(const GpsFake&) = delete;
    GpsFake& operator=(const GpsFake&) = delete;
    ~GpsFake() {
        if (_child > 0) {
            ::kill(-_child, SIGKILL);
            ::waitpid(_child, nullptr, 0);
        }
    }

    static bool installed() {
        return ::access("/usr/bin/gpsfake", X_OK) == 0 && ::access("/usr/sbin/gpsd", X_OK) == 0;
    }

    // Plays log once, one sentence every cycle seconds. gpsfake starts gpsd itself, which
    // takes seconds on a loaded machine: this waits (up to 30 s) until it listens, so a client
    // finds it at its first try.
    bool start(const std::string& log, int port, const char* cycle = "0.05") {
        const std::string portText = std::to_string(port);
        _child = ::fork();
        if (_child < 0) return false;
        if (_child == 0) {
            ::setpgid(0, 0);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            ::execl("/usr/bin/gpsfake", "gpsfake", "-q", "-1", "-c", cycle, "-P", portText.c_str(),
                    log.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(_child, _child);
        return waitForListener(port, std::chrono::seconds(30));
    }

private:
    pid_t _child = -1;
};

} // namespace velmora_test
