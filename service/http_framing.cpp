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

namespace detail {

const char* const BAD_FIELD = "Bad header field";
const char* const BAD_LENGTH = "Bad Content-Length header";
const char* const BAD_CODING = "Bad Transfer-Encoding header";
const char* const BOTH_FRAMINGS = "Content-Length and Transfer-Encoding together";
const char* const BAD_CHUNK = "Bad chunked body";
const char* const TOO_LARGE = "The request body is too large";
const char* const HEAD_TOO_LARGE = "The request head is too large";
const char* const BAD_REQUEST_LINE = "Bad request line";

RequestFrame refused(int status, const char* reason) {
    RequestFrame frame{Framing::Refused};
    frame.status = status;
    frame.reason = reason;
    return frame;
}

// Control bytes other than the tab have no place in a field; a NUL or a lone CR may end it
// early for one reader and not for another.
bool hasControlByte(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return true;
    }
    return false;
}

} // namespace detail

// A header field of the head (the line without its CRLF), as the worker's parser will read
// it: empty values count as absent. A name with blanks in or around it (which also catches a
// folded line) is refused: one reader would take it for the field, another not.
const char* RequestFramer::_field(std::string_view line, size_t at) {
    if (detail::hasControlByte(line)) return detail::BAD_FIELD;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return nullptr;
    std::string_view name = line.substr(0, colon);
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos)
        return detail::BAD_FIELD;
    std::string_view value = detail::trimBlanks(line.substr(colon + 1));
    if (value.empty()) return nullptr;
    if (detail::sameName(name, "Content-Length")) {
        ++_lengths;
        _lengthValid = _lengths == 1 && validContentLength(value);
        if (!_lengthValid) return nullptr;
        _length = 0;
        for (char c : value) {
            // Saturates: anything past the body limit is refused alike.
            if (_length > _maxBody) break;
            _length = _length * 10 + static_cast<size_t>(c - '0');
        }
    } else if (detail::sameName(name, "Transfer-Encoding")) {
        // Chunked is the one coding served, and only alone.
        ++_codings;
        _chunked = _codings == 1 && detail::sameName(value, "chunked");
    } else if (detail::sameName(name, "Expect") && detail::sameName(value, "100-continue")) {
        _expect = true;
        _expectAt = at;
        _expectSize = line.size() + 2;
    }
    return nullptr;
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
                if (bytes.size() > MAX_HEAD_BYTES)
                    return detail::refused(431, detail::HEAD_TOO_LARGE);
                return {};
            }
            std::string_view line = bytes.substr(_scan, end + 1 - _scan);
            const bool crlf = line.size() >= 2 && line[line.size() - 2] == '\r';
            const size_t at = _scan;
            _scan = end + 1;
            // Header lines without CRLF are skipped by the worker, and so here.
            if (at == 0) {
                if (!crlf || detail::hasControlByte(line.substr(0, line.size() - 2)))
                    return detail::refused(400, detail::BAD_REQUEST_LINE);
                continue;
            }
            if (crlf && line.size() == 2) {
                _headSize = _scan;
                break;
            }
            if (crlf)
                if (const char* bad = _field(line.substr(0, line.size() - 2), at))
                    return detail::refused(400, bad);
            if (_scan > MAX_HEAD_BYTES) return detail::refused(431, detail::HEAD_TOO_LARGE);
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
    if (_lengths > 0 && _codings > 0) return detail::refused(400, detail::BOTH_FRAMINGS);
    if (_codings > 0 && !_chunked) return detail::refused(400, detail::BAD_CODING);
    if (_lengths > 0 && !_lengthValid) return detail::refused(400, detail::BAD_LENGTH);
    if (_chunked) {
        _body = Body::Chunked;
        _scan = _headSize;
        _need = 0;
    } else {
        if (_lengths == 0 || _length == 0) return {Framing::Complete, _headSize};
        if (_length > _maxBody) return detail::refused(413, detail::TOO_LARGE);
        _body = Body::Length;
        _need = _headSize + _length;
    }
    if (_expect) {
        // Answered by the front, so that the body too arrives before a worker is involved.
        RequestFrame frame;
        frame.expectsContinue = true;
        frame.expectAt = _expectAt;
        frame.expectSize = _expectSize;
        return frame;
    }
    return {};
}

// Chunk-size lines, chunk data and trailer lines, from _scan on; _need counts the data, which
// is refused as soon as it passes the limit.
RequestFrame RequestFramer::_chunks(std::string_view bytes) {
    while (true) {
        size_t end = _nextLineEnd(bytes);
        if (end == std::string_view::npos) {
            // A size line or the trailers are not that long.
            if (bytes.size() - _scan > MAX_HEAD_BYTES)
                return detail::refused(_body == Body::ChunkTrailers ? 431 : 400,
                                       _body == Body::ChunkTrailers ? detail::HEAD_TOO_LARGE
                                                                    : detail::BAD_CHUNK);
            return {};
        }
        std::string_view line = bytes.substr(_scan, end + 1 - _scan);
        if (_body == Body::ChunkTrailers) {
            _scan = end + 1;
            if (line == "\r\n") return {Framing::Complete, _scan};
            if (_scan - _headSize > _maxBody + MAX_HEAD_BYTES)
                return detail::refused(431, detail::HEAD_TOO_LARGE);
            continue;
        }
        size_t size = 0;
        size_t digits = 0;
        for (; digits < line.size() && detail::hexDigit(line[digits]) >= 0; ++digits) {
            size = size * 16 + static_cast<size_t>(detail::hexDigit(line[digits]));
            if (_need + size > _maxBody) return detail::refused(413, detail::TOO_LARGE);
        }
        if (digits == 0) return detail::refused(400, detail::BAD_CHUNK);
        if (size == 0) {
            _body = Body::ChunkTrailers;
            _scan = end + 1;
            continue;
        }
        const size_t dataEnd = end + 1 + size + 2;
        if (bytes.size() < dataEnd) return {};
        if (bytes.substr(dataEnd - 2, 2) != "\r\n") return detail::refused(400, detail::BAD_CHUNK);
        _need += size;
        _scan = dataEnd;
    }
}

} // namespace service
