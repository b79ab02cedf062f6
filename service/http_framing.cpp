#include "service/http_framing.h"

#include <algorithm>
#include <strings.h>

namespace service {

namespace detail {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, const char* b) {
    std::string_view other(b);
    return a.size() == other.size() && ::strncasecmp(a.data(), b, a.size()) == 0;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace detail

bool validContentLength(std::string_view value) {
    if (value.empty()) return false;
    for (char c : value)
        if (c < '0' || c > '9') return false;
    return true;
}

void RequestFramer::reset() {
    *this = RequestFramer(_maxBody);
}

// A header field of the head (the line without its CRLF), as the worker's parser will read
// it: empty values count as absent, the first Transfer-Encoding decides.
void RequestFramer::_field(std::string_view line, size_t at) {
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = line.substr(0, colon);
    std::string_view value = detail::trimBlanks(line.substr(colon + 1));
    if (value.empty()) return;
    if (detail::sameName(name, "Content-Length")) {
        if (++_lengths > 1 || !validContentLength(value)) {
            _lengthValid = false;
            return;
        }
        _lengthValid = true;
        _length = 0;
        for (char c : value) {
            // Saturates: anything past the body limit is refused alike.
            if (_length > _maxBody) break;
            _length = _length * 10 + static_cast<size_t>(c - '0');
        }
    } else if (detail::sameName(name, "Transfer-Encoding") && !_sawCoding) {
        _sawCoding = true;
        _chunked = detail::sameName(value, "chunked");
    } else if (detail::sameName(name, "Expect") && detail::sameName(value, "100-continue")) {
        _expect = true;
        _expectAt = at;
        _expectSize = line.size() + 2;
    }
}

// The end of the line that starts at _scan; bytes already searched are not searched again.
size_t RequestFramer::_nextLineEnd(std::string_view bytes) {
    size_t end = bytes.find('\n', std::max(_scan, _searched));
    _searched = end == std::string_view::npos ? bytes.size() : end;
    return end;
}

RequestFrame RequestFramer::advance(std::string_view bytes) {
    if (_headSize == 0) {
        while (true) {
            size_t end = _nextLineEnd(bytes);
            if (end == std::string_view::npos) {
                if (bytes.size() > MAX_HEAD_BYTES) return {Framing::HandOver};
                return {};
            }
            std::string_view line = bytes.substr(_scan, end + 1 - _scan);
            const bool crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
            const size_t at = _scan;
            _scan = end + 1;
            // A request line without CRLF is refused by the worker at once; header lines
            // without one are skipped by it, and so here.
            if (at == 0) {
                if (!crlf) return {Framing::HandOver};
                continue;
            }
            if (crlf && line.size() == 2) {
                _headSize = _scan;
                break;
            }
            if (crlf) _field(line.substr(0, line.size() - 2), at);
            if (_scan > MAX_HEAD_BYTES) return {Framing::HandOver};
        }
    }
    if (_body == Body::Unknown) {
        RequestFrame frame = _afterHead();
        if (_body == Body::Unknown || frame.expectsContinue) return frame;
    }
    if (_body == Body::Length) {
        if (bytes.size() >= _need) return {Framing::Complete, _need};
        return {};
    }
    return _chunks(bytes);
}

RequestFrame RequestFramer::_afterHead() {
    if (_chunked) {
        // The worker answers the expectation and reads such a body itself.
        if (_expect) return {Framing::HandOver};
        _body = Body::Chunked;
        _scan = _headSize;
        _need = 0;
        return {};
    }
    if (_lengths > 1 || (_lengths == 1 && !_lengthValid)) {
        RequestFrame frame{Framing::Complete, _headSize};
        frame.badLength = true;
        return frame;
    }
    if (_lengths == 0 || _length == 0) return {Framing::Complete, _headSize};
    if (_length > _maxBody) return {Framing::HandOver};
    _body = Body::Length;
    _need = _headSize + _length;
    if (_expect) {
        RequestFrame frame;
        frame.expectsContinue = true;
        frame.expectAt = _expectAt;
        frame.expectSize = _expectSize;
        return frame;
    }
    return {};
}

// Chunk-size lines, chunk data and trailer lines, from _scan on; _need counts the data.
RequestFrame RequestFramer::_chunks(std::string_view bytes) {
    while (true) {
        size_t end = _nextLineEnd(bytes);
        if (end == std::string_view::npos) {
            if (bytes.size() - _headSize > _maxBody + MAX_HEAD_BYTES) return {Framing::HandOver};
            return {};
        }
        std::string_view line = bytes.substr(_scan, end + 1 - _scan);
        if (_body == Body::ChunkTrailers) {
            _scan = end + 1;
            if (line == "\r\n") return {Framing::Complete, _scan};
            if (_scan - _headSize > _maxBody + MAX_HEAD_BYTES) return {Framing::HandOver};
            continue;
        }
        size_t size = 0;
        size_t digits = 0;
        for (; digits < line.size() && detail::hexDigit(line[digits]) >= 0; ++digits) {
            size = size * 16 + static_cast<size_t>(detail::hexDigit(line[digits]));
            if (size > _maxBody) return {Framing::HandOver};
        }
        // Leading zeros aside, a size longer than this is beyond any body.
        if (digits == 0 || digits > 16) return {Framing::HandOver};
        if (size == 0) {
            _body = Body::ChunkTrailers;
            _scan = end + 1;
            continue;
        }
        const size_t dataEnd = end + 1 + size + 2;
        if (bytes.size() < dataEnd) return {};
        if (bytes.substr(dataEnd - 2, 2) != "\r\n") return {Framing::HandOver};
        _need += size;
        if (_need > _maxBody) return {Framing::HandOver};
        _scan = dataEnd;
    }
}

} // namespace service
