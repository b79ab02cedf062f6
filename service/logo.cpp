/*
 * Computes a speedometer picture pixel by pixel and wraps it as PNG bytes without an image or
 * compression library. makeLogoPng fills a row-by-row RGBA buffer and hands it to encodePng, which
 * puts a filter byte before each row, stores the result in uncompressed zlib blocks and appends
 * the chunks in the order PNG requires. The checksum table is the one state kept between calls.
 */
#include "service/logo.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace service {

namespace detail {

// The table is built on first use. Entry 1 tells whether that has happened, because it is nonzero
// once filled, while entry 0 stays zero.
std::uint32_t crc32(const std::string& data, size_t from) {
    static std::uint32_t table[256] = {};
    if (table[1] == 0) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    std::uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < data.size(); ++i)
        c = table[(c ^ static_cast<std::uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

// The length counts data alone but the checksum covers type and data, so start is taken after the
// length is written.
void chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    size_t start = out.size();
    out += type;
    out += data;
    put32(out, crc32(out, start));
}

} // namespace detail

std::string encodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0'); // no filter
        auto row = rgba.begin() + static_cast<std::ptrdiff_t>(y) * width * 4;
        raw.append(row, row + width * 4);
    }
    // A zlib stream of stored blocks: no compressor needed, and the bytes never vary.
    std::string z = "\x78\x01";
    // A stored block holds at most 65535 bytes. The logo has 128 * (1 + 512) = 65664 raw bytes, so
    // it takes blocks of 65535 and 129. The pos == 0 test gives empty data one final block too.
    for (size_t pos = 0; pos < raw.size() || pos == 0;) {
        size_t len = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + len == raw.size();
        z.push_back(last ? '\x01' : '\x00');
        z.push_back(static_cast<char>(len & 0xFF));
        z.push_back(static_cast<char>(len >> 8));
        // The length follows again with its bits inverted: 129 is written 81 00, then 7E FF.
        z.push_back(static_cast<char>(~len & 0xFF));
        z.push_back(static_cast<char>((~len >> 8) & 0xFF));
        z.append(raw, pos, len);
        pos += len;
        if (last) break;
    }
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    detail::put32(z, (b << 16) | a);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    detail::put32(header, static_cast<std::uint32_t>(width));
    detail::put32(header, static_cast<std::uint32_t>(height));
    // The explicit 5 keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA
    detail::chunk(png, "IHDR", header);
    detail::chunk(png, "IDAT", z);
    detail::chunk(png, "IEND", "");
    return png;
}

std::string makeLogoPng() {
    const int size = 128;
    std::vector<std::uint8_t> px(size * size * 4, 0);
    const double c = (size - 1) / 2.0;
    const double pi = std::numbers::pi;
    // The needle points at two o'clock; the dial's arc runs from 7 to 5 o'clock.
    const double needle = -pi / 6;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double dx = x - c, dy = c - y;
            double r = std::hypot(dx, dy);
            double angle = std::atan2(dy, dx);
            double red = 0, green = 0, blue = 0, alpha = 0;
            if (r <= 62) {
                double shade = 1.0 - r / 124; // a dark disc, lighter at the centre
                red = 28 * shade + 10, green = 30 * shade + 12, blue = 40 * shade + 16;
                alpha = 255;
                // The sweep grows clockwise: straight up, angle pi/2, gives 0.75 pi, so t is 0.5,
                // halfway along the arc.
                double sweep = std::fmod(pi * 1.25 - angle + 2 * pi, 2 * pi); // 0 at 7 o'clock
                bool onArc = r > 48 && r < 56 && sweep <= pi * 1.5;
                if (onArc) {
                    double t = sweep / (pi * 1.5); // green to orange to red along the arc
                    red = 80 + 175 * t, green = 200 - 150 * t * t, blue = 60 * (1 - t);
                }
                // Marks repeat every 27 degrees and are 9 wide; the pi/40 shift centres them, and
                // the last bound keeps the far half of the one at 270.
                bool tick = r > 40 && r < 47 &&
                            std::fmod(sweep + pi / 40, pi * 1.5 / 10) < pi / 20 &&
                            sweep <= pi * 1.5 + pi / 40;
                if (tick) red = green = blue = 230;
                // The needle: close to the ray at `needle`, from the hub outwards.
                double along = dx * std::cos(needle) + dy * std::sin(needle);
                double across = -dx * std::sin(needle) + dy * std::cos(needle);
                if (along > -6 && along < 44 && std::abs(across) < 2.5 - along / 30)
                    red = 255, green = 120, blue = 20;
                if (r < 7) red = 240, green = 240, blue = 240;
                if (r > 60) alpha = 255 * (62 - r) / 2; // a soft rim
            }
            auto* p = &px[(static_cast<size_t>(y) * size + static_cast<size_t>(x)) * 4];
            // Clamped first, since converting an out-of-range double to a byte is undefined.
            p[0] = static_cast<std::uint8_t>(std::clamp(red, 0.0, 255.0));
            p[1] = static_cast<std::uint8_t>(std::clamp(green, 0.0, 255.0));
            p[2] = static_cast<std::uint8_t>(std::clamp(blue, 0.0, 255.0));
            p[3] = static_cast<std::uint8_t>(std::clamp(alpha, 0.0, 255.0));
        }
    }
    return encodePng(size, size, px);
}

} // namespace service
