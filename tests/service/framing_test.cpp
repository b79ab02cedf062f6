// Where the front sees a request end: whole requests are handed on at their last byte and not
// before; a request whose end is uncertain, or whose body passes the limit, is refused as
// soon as that shows.
#include "service/http_framing.h"

#include <gtest/gtest.h>
#include <string>

namespace servicetest {
namespace {

using service::Framing;
using service::RequestFramer;

// Kept small so that a case can pass the limit in a few bytes. The table's numbers hang on it: a
// Content-Length of 64 is still accepted and 65 is answered with 413. Chunk sizes are hexadecimal,
// so 41 means 65, and chunks of 20 and 21 add up to 32 + 33 = 65.
constexpr size_t MAX_BODY = 64;

// One row of the table. The state and status are checked for every row, so a row that is not
// refused must carry status 0.
struct FrameCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::string bytes;
    Framing state;
    size_t after; // Complete: the bytes that follow the request
    int status;   // Refused: the answer's status
};

// Only GET and CHUNKED end their head with a blank line. POST stops after the Host line, so a case
// adds its own fields and the closing blank line. These strings must stay above the table, which
// is built from them: globals in one file are initialised from top to bottom.
const std::string GET = "GET /info.json HTTP/1.1\r\nHost: a\r\n\r\n";
const std::string POST = "POST /users.json HTTP/1.1\r\nHost: a\r\n";
const std::string CHUNKED = POST + "Transfer-Encoding: chunked\r\n\r\n";
constexpr auto REFUSED = Framing::Refused;

// In bodyWhole the length is 3, so "abc" is the body and the three bytes of "GET" are left over,
// hence 3 in the fourth column. nulInValue passes its length, 12, because a string made from the
// bare literal would stop at the NUL.
const FrameCase FRAME_CASES[] = {
    {"headOnly", GET, Framing::Complete, 0, 0},
    {"headNotYetEnded", "GET /info.json HTTP/1.1\r\nHost: a\r\n", Framing::Incomplete, 0, 0},
    {"secondRequestBehind", GET + GET, Framing::Complete, GET.size(), 0},
    {"bodyWhole", POST + "Content-Length: 3\r\n\r\nabcGET", Framing::Complete, 3, 0},
    {"bodyShort", POST + "Content-Length: 4\r\n\r\nabc", Framing::Incomplete, 0, 0},
    {"lengthZero", POST + "Content-Length: 0\r\n\r\n", Framing::Complete, 0, 0},
    {"lengthWithBlanks", POST + "content-length:  3 \r\n\r\nabc", Framing::Complete, 0, 0},
    {"lengthAtTheLimit", POST + "Content-Length: 64\r\n\r\n" + std::string(64, 'a'),
     Framing::Complete, 0, 0},
    {"lengthRepeated", POST + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", REFUSED, 0, 400},
    {"lengthsConflict", POST + "Content-Length: 5\r\ncontent-length: 500\r\n\r\nabc", REFUSED, 0,
     400},
    {"lengthNegative", POST + "Content-Length: -1\r\n\r\n", REFUSED, 0, 400},
    {"lengthSigned", POST + "Content-Length: +3\r\n\r\nabc", REFUSED, 0, 400},
    {"lengthList", POST + "Content-Length: 3, 3\r\n\r\nabc", REFUSED, 0, 400},
    {"lengthHex", POST + "Content-Length: 0x3\r\n\r\nabc", REFUSED, 0, 400},
    {"lengthBeyondBody", POST + "Content-Length: 65\r\n\r\n", REFUSED, 0, 413},
    {"lengthBeyondBodyExpecting", POST + "Expect: 100-continue\r\nContent-Length: 65\r\n\r\n",
     REFUSED, 0, 413},
    {"lengthHuge", POST + "Content-Length: 99999999999999999999999999\r\n\r\n", REFUSED, 0, 413},
    {"chunkedWhole", CHUNKED + "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\nG", Framing::Complete, 1, 0},
    {"chunkedWithTrailer", CHUNKED + "3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", Framing::Complete, 0, 0},
    {"chunkedWaitsForItsEnd", CHUNKED + "3\r\nabc\r\n0\r\n", Framing::Incomplete, 0, 0},
    // Refused once the chunks so far pass the limit, before the rest is sent.
    {"chunkedBeyondBody", CHUNKED + "41\r\n", REFUSED, 0, 413},
    {"chunksAddUpBeyondBody", CHUNKED + "20\r\n" + std::string(32, 'a') + "\r\n21\r\n", REFUSED, 0,
     413},
    {"chunkSizeNotHex", CHUNKED + "zz\r\n", REFUSED, 0, 400},
    {"chunkDataTooLong", CHUNKED + "1\r\nab\r\n", REFUSED, 0, 400},
    // Both framings at once, or a coding not served: where the body ends is not certain.
    {"lengthAndChunked",
     POST + "Transfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n1\r\na\r\n0\r\n\r\n", REFUSED,
     0, 400},
    {"chunkedAndLength", POST + "Content-Length: 6\r\nTransfer-Encoding: chunked\r\n\r\n", REFUSED,
     0, 400},
    {"codingNotChunked", POST + "Transfer-Encoding: gzip\r\n\r\n", REFUSED, 0, 400},
    {"chunkedTwice", POST + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
     REFUSED, 0, 400},
    // Fields another reader may take otherwise.
    {"blankBeforeColon", POST + "Transfer-Encoding : chunked\r\n\r\n", REFUSED, 0, 400},
    {"tabBeforeColon", POST + "Content-Length\t: 3\r\n\r\nabc", REFUSED, 0, 400},
    {"foldedLine", POST + "X-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n", REFUSED, 0, 400},
    {"nulInValue", POST + std::string("X-A: a\0b\r\n\r\n", 12), REFUSED, 0, 400},
    {"loneCrInValue", POST + "X-A: a\rContent-Length: 3\r\n\r\nabc", REFUSED, 0, 400},
    {"tabInValue", POST + "X-A: a\tb\r\n\r\n", Framing::Complete, 0, 0},
    {"requestLineWithoutCr", "GET / HTTP/1.1\nHost: a\n\n", REFUSED, 0, 400},
    {"headBeyondLimit", "GET /" + std::string(service::MAX_HEAD_BYTES, 'a'), REFUSED, 0, 431},
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTest, WholeAtOnceAndByteByByteAgree) {
    const FrameCase& c = GetParam();
    RequestFramer whole(MAX_BODY);
    auto frame = whole.advance(c.bytes);
    EXPECT_EQ(frame.state, c.state);
    EXPECT_EQ(frame.status, c.status);
    if (c.state == Framing::Refused) {
        // Compares the text, not the pointers: a refusal must say why.
        EXPECT_STRNE(frame.reason, "");
    }
    // The length the request itself should have. For secondRequestBehind that is two GETs less the
    // one that follows.
    const size_t size = c.bytes.size() - c.after;
    if (c.state == Framing::Complete) {
        EXPECT_EQ(frame.size, size);
    }

    // Arriving a byte at a time, it is not handed on before its last byte.
    RequestFramer growing(MAX_BODY);
    // Declared outside the loop because the checks below need the answer that ended it.
    service::RequestFrame last;
    size_t at = 0;
    // The break skips the increment, so at stays the index of the byte that settled the request,
    // and at + 1 is the number of bytes given by then.
    for (; at < c.bytes.size(); ++at) {
        // Each call gets everything from the first byte on, not just the new byte, and goes to the
        // same framer.
        last = growing.advance(std::string_view(c.bytes).substr(0, at + 1));
        if (last.state != Framing::Incomplete) break;
    }
    // A refusal may come before the last byte, so only its state and status are compared, not
    // where it came.
    EXPECT_EQ(last.state, c.state);
    EXPECT_EQ(last.status, c.status);
    if (c.state == Framing::Complete) {
        EXPECT_EQ(last.size, size);
        EXPECT_EQ(at + 1, size) << "handed on before its end";
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, FrameTest, ::testing::ValuesIn(FRAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Framing, AnExpectationIsNamedUntilTheBodyArrives) {
    const std::string expect = "Expect: 100-continue\r\n";
    for (const std::string& framing :
         {std::string("Content-Length: 3\r\n"), std::string("Transfer-Encoding: chunked\r\n")}) {
        const std::string head = POST + expect + framing + "\r\n";
        // The body must match the framing under test: three plain bytes, or one chunk of three and
        // the closing empty chunk.
        const std::string body = framing.starts_with("Content") ? "abc" : "3\r\nabc\r\n0\r\n\r\n";
        RequestFramer framer(MAX_BODY);
        auto frame = framer.advance(head);
        EXPECT_EQ(frame.state, Framing::Incomplete);
        // Stops the test here, since the position and size used below mean something only when
        // this is set.
        ASSERT_TRUE(frame.expectsContinue) << framing;
        // The range takes in the line's own CRLF. Were that left behind, erasing the rest would
        // leave an empty line, which would end the head early.
        EXPECT_EQ(head.substr(frame.expectAt, frame.expectSize), expect);

        // Once answered, the line is taken out and the rest frames as a plain request.
        std::string rest = head;
        rest.erase(frame.expectAt, frame.expectSize);
        // The buffer has lost bytes from its middle, so the framer must start over instead of
        // going on from what it saw of the longer head.
        framer.reset();
        EXPECT_FALSE(framer.advance(rest).expectsContinue);
        frame = framer.advance(rest + body);
        EXPECT_EQ(frame.state, Framing::Complete) << framing;
        // The size counts the shortened head, without the 22 bytes of the Expect line.
        EXPECT_EQ(frame.size, rest.size() + body.size());
    }
}

// Only the form is judged here, not the size: a number far beyond 64 bits is still valid. Blanks
// are refused, though the framer accepts them around the value in lengthWithBlanks.
TEST(Framing, ValidContentLength) {
    for (const char* good : {"0", "5", "65536", "99999999999999999999999"})
        EXPECT_TRUE(service::validContentLength(good)) << good;
    for (const char* bad : {"", "-1", "+5", "5 ", " 5", "5,5", "0x10", "1e3", "five"})
        EXPECT_FALSE(service::validContentLength(bad)) << bad;
}

} // namespace
} // namespace servicetest
