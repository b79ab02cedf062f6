#include "gpsfake.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

extern char** environ;

namespace velmora_test {

namespace detail {

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether gpsd's answer to a device list names an open device. gpsd keeps a device it was
// given closed until a client watches, and opens it within the handling of that watch.
bool deviceOpen(int port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    const std::string ask = "?DEVICES;\n";
    bool open = false;
    if (::send(fd, ask.data(), ask.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(ask.size())) {
        // gpsd greets first; the list is the line after.
        std::string text;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            const auto at = text.find("{\"class\":\"DEVICES\"");
            if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
                open = text.find("\"activated\":\"", at) < text.find('\n', at);
                break;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return open;
}

// Whether something accepts TCP connections on the loopback port within the limit.
bool waitForListener(int port, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        const int fd = detail::connectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace detail

GpsFake::~GpsFake() {
    if (_child > 0) {
        ::kill(-_child, SIGKILL);
        ::waitpid(_child, nullptr, 0);
        // gpsfake's gpsd exports its fixes in a shared memory segment keyed by the port
        // ("0x4770" and the port in hex) that outlives it: without this every run leaves one.
        if (const int segment = ::shmget(static_cast<key_t>(0x47700000 + _port), 0, 0);
            segment >= 0)
            ::shmctl(segment, IPC_RMID, nullptr);
    }
    if (_prompts >= 0) ::close(_prompts);
}

bool GpsFake::installed() {
    return ::access("/usr/bin/gpsfake", X_OK) == 0 && ::access("/usr/sbin/gpsd", X_OK) == 0;
}

bool GpsFake::start(const std::string& log, int port, const char* cycle) {
    std::ifstream in(log, std::ios::binary);
    if (!in) return false;
    _lines = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in),
                                                 std::istreambuf_iterator<char>(), '\n')) +
             2; // a last line without its line feed, and gpsfake's end of play
    _port = port;
    // A socket rather than a pipe, so that a gpsfake that is gone fails the write, not the test.
    int prompts[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, prompts) != 0) return false;

    // gpsfake names its control socket after its process id in TMPDIR, and checks only that
    // the file is there: one that a killed run left under the same id would take the device
    // nowhere. A folder of its own holds it. The environment is made before the fork.
    const std::string tmp = "TMPDIR=" + _dir.path();
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
    env.push_back(const_cast<char*>(tmp.c_str()));
    env.push_back(nullptr);
    const std::string portText = std::to_string(port);
    // -i: gpsfake asks before each sentence, on its standard input.
    const char* argv[] = {"gpsfake",        "-q",        "-i",   "-1", "-c", cycle, "-P",
                          portText.c_str(), log.c_str(), nullptr};

    _child = ::fork();
    if (_child < 0) {
        ::close(prompts[0]);
        ::close(prompts[1]);
        return false;
    }
    if (_child == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(prompts[0], 0);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::execve("/usr/bin/gpsfake", const_cast<char**>(argv), env.data());
        ::_exit(127);
    }
    ::setpgid(_child, _child);
    ::close(prompts[0]);
    _prompts = prompts[1];
    return detail::waitForListener(port, std::chrono::seconds(30));
}

bool GpsFake::play() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!detail::deviceOpen(_port)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Every answer at once: gpsfake still plays at its cycle.
    const std::string answers(_lines, '\n');
    std::size_t done = 0;
    while (done < answers.size()) {
        const ssize_t n =
            ::send(_prompts, answers.data() + done, answers.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace velmora_test
