#include "sim/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim {

std::optional<double> parseNumber(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> parseInteger(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::pair<std::string, std::string>> parseGpsdSource(const std::string& text) {
    std::string host = text;
    std::string port = "2947";
    std::string rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
    } else if (const auto colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        rest = text.substr(colon);
    }
    if (!rest.empty()) {
        port = rest.substr(1);
        const auto number = parseInteger(port);
        if (!number || *number < 1 || *number > 65535 || port.front() == '+' || port.front() == '-')
            return std::nullopt;
    }
    if (host.empty()) return std::nullopt;
    return std::pair{host, port};
}

std::string usage() {
    return "usage: velmora [--headless] [--script FILE] [--data-dir DIR] [--replay FILE]\n"
           "               [--simulator] [--model NAME] [--size WxH] [--scale F]\n"
           "               [--settings FILE] [--service HOST[:PORT]] [--graph URL]\n"
           "               [--ca-file FILE] [--gpsd HOST[:PORT]] [--resources DIR]\n"
           "               [--scene NAME] [--record FILE] [--no-record] [--keep-tracks N]\n";
}

ParsedOptions parseOptions(int argc, const char* const* argv) {
    ParsedOptions out;
    Options& o = out.options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                out.error = arg + " needs a value";
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--no-record") {
            o.noRecord = true;
        } else if (arg == "--simulator") {
            o.simulator = true;
        } else if (arg == "--help" || arg == "-h") {
            out.help = true;
        } else if (arg == "--script" || arg == "--data-dir" || arg == "--replay" ||
                   arg == "--model" || arg == "--settings" || arg == "--service" ||
                   arg == "--graph" || arg == "--ca-file" || arg == "--resources" ||
                   arg == "--scene" || arg == "--size" || arg == "--scale" || arg == "--gpsd" ||
                   arg == "--record" || arg == "--keep-tracks") {
            if (!value(v)) return out;
            if (arg == "--script") o.script = v;
            if (arg == "--data-dir") o.dataDir = v;
            if (arg == "--replay") o.replay = v;
            if (arg == "--model") o.model = v;
            if (arg == "--settings") o.settings = v;
            if (arg == "--service") o.service = v;
            if (arg == "--graph") o.graph = v;
            if (arg == "--ca-file") o.caFile = v;
            if (arg == "--resources") o.resources.push_back(v);
            if (arg == "--scene") o.scene = v;
            if (arg == "--record") o.record = v;
            if (arg == "--keep-tracks") {
                auto n = parseInteger(v);
                if (!n || *n < 1 || *n > 100000 || v.front() == '+') {
                    out.error = "--keep-tracks wants a number from 1 to 100000, not \"" + v + "\"";
                    return out;
                }
                o.keepTracks = static_cast<std::size_t>(*n);
            }
            if (arg == "--gpsd") {
                auto source = parseGpsdSource(v);
                if (!source) {
                    out.error =
                        "--gpsd wants HOST[:PORT], such as localhost:2947, not \"" + v + "\"";
                    return out;
                }
                o.gpsdHost = source->first;
                o.gpsdPort = source->second;
            }
            if (arg == "--size") {
                const auto x = v.find('x');
                auto w = x == std::string::npos ? std::nullopt : parseNumber(v.substr(0, x));
                auto h = x == std::string::npos ? std::nullopt : parseNumber(v.substr(x + 1));
                if (!w || !h || *w < 1 || *h < 1 || *w > 10000 || *h > 10000) {
                    out.error = "--size wants WxH, such as 320x568, not \"" + v + "\"";
                    return out;
                }
                o.width = *w;
                o.height = *h;
            }
            if (arg == "--scale") {
                auto s = parseNumber(v);
                if (!s || *s < 0.25 || *s > 8) {
                    out.error = "--scale wants a number from 0.25 to 8, not \"" + v + "\"";
                    return out;
                }
                o.scale = *s;
            }
        } else {
            out.error = "unknown option \"" + arg + "\"";
            return out;
        }
    }
    return out;
}

} // namespace sim
