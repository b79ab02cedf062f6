// Where an HTTP/1.1 request ends in the bytes read so far, so that the front hands a worker
// only whole requests: the head up to its blank line, then the body that Content-Length or
// the chunked coding frames. A request whose end is uncertain (framing fields that disagree,
// a field a peer could read otherwise, control bytes) or whose body is too large is refused
// as soon as that shows, with the status and text of its answer; the connection then closes.
// Each call continues where the last stopped, so a request sent a byte at a time costs
// linear work.
//   service::RequestFramer framer(64 * 1024);
//   auto frame = framer.advance(buffer);       // again after each read
//   if (frame.state != service::Framing::Incomplete) dispatch();  framer.reset();
#pragma once

#include <cstddef>
#include <string_view>

namespace service {

enum class Framing {
    Incomplete, // more bytes are needed
    Complete,   // the first `size` bytes are one whole request
    Refused,    // answered with `status` and `reason`, and the connection closed
};

struct RequestFrame {
    Framing state = Framing::Incomplete;
    size_t size = 0;              // Complete: the bytes of the request
    int status = 0;               // Refused: the answer's status
    const char* reason = "";      // Refused: the answer's text
    bool expectsContinue = false; // Incomplete: the client waits for "100 Continue"
    size_t expectAt = 0;          // then: where its Expect line starts, and its length
    size_t expectSize = 0;
};

// The largest head the front holds for a request; a larger one is refused.
inline constexpr size_t MAX_HEAD_BYTES = 64 * 1024;

class RequestFramer {
public:
    // A body larger than maxBody is refused as soon as its length, or the chunks so far,
    // say so.
    explicit RequestFramer(size_t maxBody) : _maxBody(maxBody) {}

    // bytes: the connection's unread bytes from the start of this request; between calls
    // they only grow, until reset().
    [[nodiscard]] RequestFrame advance(std::string_view bytes);
    void reset(); // the next request starts at the beginning of the bytes

private:
    enum class Body { Unknown, Length, Chunked, ChunkTrailers };
    [[nodiscard]] size_t _nextLineEnd(std::string_view bytes);
    [[nodiscard]] const char* _field(std::string_view line, size_t at); // a refusal, or null
    [[nodiscard]] RequestFrame _afterHead();
    [[nodiscard]] RequestFrame _chunks(std::string_view bytes);

    size_t _maxBody;
    size_t _scan = 0;     // where the next line not yet looked at starts
    size_t _searched = 0; // no line ends before this
    size_t _headSize = 0;
    Body _body = Body::Unknown;
    size_t _need = 0; // Length: the whole request's size
    int _lengths = 0;
    bool _lengthValid = false;
    size_t _length = 0;
    int _codings = 0;
    bool _chunked = false;
    bool _expect = false;
    size_t _expectAt = 0;
    size_t _expectSize = 0;
};

// One Content-Length value: decimal digits only (no sign, no list, no blanks).
[[nodiscard]] bool validContentLength(std::string_view value);

} // namespace service
