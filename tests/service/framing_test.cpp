// Where the front sees a request end: whole requests are handed on at their last byte and not
// before, heads and bodies the worker must see for itself are handed over, and a body without
// a certain length ends the request at its head.
#include "service/http_framing.h"

#include <gtest/gtest.h>
#include <string>

namespace servicetest {
namespace {

using service::Framing;
using service::RequestFramer;

// Small on purpose: a length of 65, or a chunk size of hex 41, is one byte past it, so the rows
// can cross the limit with short inputs.
constexpr size_t MAX_BODY = 64;

// One input with the answer expected for it. The size is compared for Complete rows alone, so the
// other rows leave after at 0.
struct FrameCase {
    const char* name;
    std::string bytes;
    Framing state;
    size_t after; // Complete: the bytes that follow the request
    bool badLength;
};

const std::string GET = "GET /info.json HTTP/1.1\r\nHost: a\r\n\r\n";
// Stops behind the Host line without the blank line. A row adds its own headers and has to close
// the head itself with an empty line.
const std::string POST = "POST /users.json HTTP/1.1\r\nHost: a\r\n";
const std::string CHUNKED = POST + "Transfer-Encoding: chunked\r\n\r\n";

// In the rows with badLength the request ends at its head, so what looks like a body counts as
// following bytes: "abc" gives after = 3. A length of plain digits that is merely too large is a
// different case: it is handed over and badLength stays false.
const FrameCase FRAME_CASES[] = {
    {"headOnly", GET, Framing::Complete, 0, false},
    {"headNotYetEnded", "GET /info.json HTTP/1.1\r\nHost: a\r\n", Framing::Incomplete, 0, false},
    {"secondRequestBehind", GET + GET, Framing::Complete, GET.size(), false},
    {"bodyWhole", POST + "Content-Length: 3\r\n\r\nabcGET", Framing::Complete, 3, false},
    {"bodyShort", POST + "Content-Length: 4\r\n\r\nabc", Framing::Incomplete, 0, false},
    {"lengthZero", POST + "Content-Length: 0\r\n\r\n", Framing::Complete, 0, false},
    {"lengthWithBlanks", POST + "content-length:  3 \r\n\r\nabc", Framing::Complete, 0, false},
    {"lengthRepeated", POST + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc",
     Framing::Complete, 3, true},
    {"lengthsConflict", POST + "Content-Length: 5\r\ncontent-length: 500\r\n\r\nabc",
     Framing::Complete, 3, true},
    {"lengthNegative", POST + "Content-Length: -1\r\n\r\n", Framing::Complete, 0, true},
    {"lengthSigned", POST + "Content-Length: +3\r\n\r\nabc", Framing::Complete, 3, true},
    {"lengthList", POST + "Content-Length: 3, 3\r\n\r\nabc", Framing::Complete, 3, true},
    {"lengthHex", POST + "Content-Length: 0x3\r\n\r\nabc", Framing::Complete, 3, true},
    {"lengthBeyondBody", POST + "Content-Length: 65\r\n\r\n", Framing::HandOver, 0, false},
    {"lengthHuge", POST + "Content-Length: 99999999999999999999999999\r\n\r\n", Framing::HandOver,
     0, false},
    {"chunkedWhole", CHUNKED + "3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\nG", Framing::Complete, 1,
     false},
    {"chunkedWithTrailer", CHUNKED + "3\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\n", Framing::Complete, 0,
     false},
    {"chunkedWaitsForItsEnd", CHUNKED + "3\r\nabc\r\n0\r\n", Framing::Incomplete, 0, false},
    {"chunkedWinsOverLength",
     POST + "Transfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n1\r\na\r\n0\r\n\r\n",
     Framing::Complete, 0, false},
    {"chunkedBeyondBody", CHUNKED + "41\r\n", Framing::HandOver, 0, false},
    {"chunkSizeNotHex", CHUNKED + "zz\r\n", Framing::HandOver, 0, false},
    {"requestLineWithoutCr", "GET / HTTP/1.1\nHost: a\n\n", Framing::HandOver, 0, false},
    {"headBeyondLimit", "GET /" + std::string(service::MAX_HEAD_BYTES, 'a'), Framing::HandOver, 0,
     false},
};

class FrameTest : public ::testing::TestWithParam<FrameCase> {};

// Runs a row through two framers, since a framer carries state from one advance to the next: one
// gets all the bytes in a single call, the other gets them as a growing prefix. Both must reach
// the same state and, for a whole request, the same size.
TEST_P(FrameTest, WholeAtOnceAndByteByByteAgree) {
    const FrameCase& c = GetParam();
    RequestFramer whole(MAX_BODY);
    auto frame = whole.advance(c.bytes);
    EXPECT_EQ(frame.state, c.state);
    EXPECT_EQ(frame.badLength, c.badLength);
    // The expected size is what remains without the following bytes. For bodyWhole the input ends
    // in "abcGET" and after is 3, so the request ends behind "abc".
    const size_t size = c.bytes.size() - c.after;
    if (c.state == Framing::Complete) {
        EXPECT_EQ(frame.size, size);
    }

    // Arriving a byte at a time, it is not handed on before its last byte.
    RequestFramer growing(MAX_BODY);
    service::RequestFrame last;
    // Declared outside the loop because the index at which it stopped is checked below.
    size_t at = 0;
    for (; at < c.bytes.size(); ++at) {
        // The argument is everything received so far, not just the new byte.
        last = growing.advance(std::string_view(c.bytes).substr(0, at + 1));
        // The first answer other than Incomplete is final. A handed-over request may stop the loop
        // well before the input ends, so the position is checked for Complete rows only.
        if (last.state != Framing::Incomplete) break;
    }
    EXPECT_EQ(last.state, c.state);
    if (c.state == Framing::Complete) {
        EXPECT_EQ(last.size, size);
        // At index at the framer had been given at + 1 bytes, so this holds only if the request
        // was reported exactly at its last byte.
        EXPECT_EQ(at + 1, size) << "handed on before its end";
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Requests, FrameTest, ::testing::ValuesIn(FRAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Follows one framer through the expectation: the head is reported as incomplete with the place of
// the Expect line, the caller cuts that line out, and the shortened request then frames normally.
TEST(Framing, AnExpectationIsNamedUntilTheBodyArrives) {
    const std::string expect = "Expect: 100-continue\r\n";
    const std::string head = POST + expect + "Content-Length: 3\r\n\r\n";
    RequestFramer framer(MAX_BODY);
    auto frame = framer.advance(head);
    EXPECT_EQ(frame.state, Framing::Incomplete);
    // Fatal on failure, because the offsets read next mean something only when an expectation was
    // found.
    ASSERT_TRUE(frame.expectsContinue);
    // The reported range includes the line's CRLF, so erasing it leaves no empty line that would
    // end the head too early.
    EXPECT_EQ(head.substr(frame.expectAt, frame.expectSize), expect);

    // Once answered, the line is taken out and the rest frames as a plain request.
    std::string rest = head;
    // The text gets 22 bytes shorter here, so positions the framer had reached in the old head no
    // longer fit. The reset makes it start over on the changed bytes.
    rest.erase(frame.expectAt, frame.expectSize);
    framer.reset();
    EXPECT_FALSE(framer.advance(rest).expectsContinue);
    frame = framer.advance(rest + "abc");
    EXPECT_EQ(frame.state, Framing::Complete);
    // The size counts the head without the Expect line plus the three body bytes.
    EXPECT_EQ(frame.size, rest.size() + 3);
}

TEST(Framing, AnExpectationTheWorkerMustRefuseIsHandedOver) {
    // Too large a body, or a chunked one: the worker answers the expectation itself.
    RequestFramer large(MAX_BODY);
    // The decision falls on the head alone: no body byte has been sent, and 65 is already one more
    // than MAX_BODY.
    EXPECT_EQ(large.advance(POST + "Expect: 100-continue\r\nContent-Length: 65\r\n\r\n").state,
              Framing::HandOver);
    RequestFramer chunked(MAX_BODY);
    EXPECT_EQ(
        chunked.advance(POST + "Expect: 100-continue\r\nTransfer-Encoding: chunked\r\n\r\n").state,
        Framing::HandOver);
}

TEST(Framing, ValidContentLength) {
    // The check is about form, not range: the last value does not fit in 64 bits and still passes.
    // This matches the lengthHuge row, which is handed over without badLength.
    for (const char* good : {"0", "5", "65536", "99999999999999999999999"})
        EXPECT_TRUE(service::validContentLength(good)) << good;
    // Blanks at either end are refused here, although the framer accepts the lengthWithBlanks row.
    // A caller must trim the header value before asking.
    for (const char* bad : {"", "-1", "+5", "5 ", " 5", "5,5", "0x10", "1e3", "five"})
        EXPECT_FALSE(service::validContentLength(bad)) << bad;
}

} // namespace
} // namespace servicetest
