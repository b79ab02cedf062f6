/*
 * Checks how the log breaks text into lines and how logExcerpt makes outside text fit to show on
 * one of them. The first test swaps in a sink that collects what log hands over; the second calls
 * logExcerpt directly on a table of inputs, so it needs no sink.
 */
#include "platform/base/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, EmbeddedLineBreaksStartNewLines) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so the previous sink has to be back in place
    // before this test returns.
    auto previous = platform::setLogSink([&](std::string_view l) { lines.emplace_back(l); });
    // The break itself is dropped and the blank before it stays, so this one call reaches the sink
    // twice.
    platform::log("Halvane Cloud: \n----------------");
    platform::log("one");
    platform::setLogSink(std::move(previous));
    EXPECT_EQ(lines, (std::vector<std::string>{"Halvane Cloud: ", "----------------", "one"}));
}

// What the log shows of a text from outside: one line, no control byte, a few KB at most.
TEST(Log, AnExcerptEscapesControlsAndBadBytesAndIsCutOnACharacter) {
    struct Case {
        const char* what;
        // Texts holding a NUL are built with an explicit length, since a plain literal would end
        // there.
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // The limit counts bytes of the input, not of the escaped result. With three two-byte letters
    // and a limit of 5, the cut falls back to 4 rather than split the third letter. Some literals
    // are in two pieces because a hex escape would swallow following digits.
    const Case cases[] = {
        {"plain text", "{\"name\":\"Ann\"}", 100, "{\"name\":\"Ann\"}"},
        {"a forged line", "ok\nHalvane Cloud: User Logged In!\r", 100,
         "ok\\nHalvane Cloud: User Logged In!\\r"},
        {"a terminal escape", "\x1b[2J\x07\x7f", 100, "\\x1b[2J\\x07\\x7f"},
        {"a NUL and a tab", std::string("a\0b\tc", 5), 100, "a\\x00b\\tc"},
        {"an 8-bit CSI",
         "\xc2\x9b"
         "31m",
         100, "\\u009b31m"},
        {"letters beyond ASCII", "Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x81", 100,
         "Jos\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8f\x81"},
        {"gzip bytes", std::string("\x1f\x8b\x08\x00\xff", 5), 100, "\\x1f\\x8b\\x08\\x00\\xff"},
        {"a character cut at the end", "ab\xe2\x82", 100, "ab\\xe2\\x82"},
        {"a surrogate", "\xed\xa0\x80", 100, "\\xed\\xa0\\x80"},
        // A name that turns the rest of the line around, or breaks it where a reader splits.
        {"a right-to-left override",
         "Ann\xe2\x80\xae"
         "d4 :deniol",
         100, "Ann\\u202ed4 :deniol"},
        {"an isolate and a mark", "\xe2\x81\xa6x\xe2\x80\x8f", 100, "\\u2066x\\u200f"},
        {"a line separator",
         "a\xe2\x80\xa8"
         "b",
         100, "a\\u2028b"},
        {"right-to-left letters", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", 100,
         "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"},
        {"cut at the limit", std::string(10, 'x'), 4, "xxxx... (cut at 4 of 10 bytes)"},
        {"cut before a whole character", "\xc3\xa9\xc3\xa9\xc3\xa9", 5,
         "\xc3\xa9\xc3\xa9... (cut at 4 of 6 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::logExcerpt(c.text, c.limit), c.shown) << c.what;
    const std::string huge(1 << 20, 'y');
    // Nothing in this text needs escaping, so the 64 spare bytes only have to hold the note about
    // the cut.
    EXPECT_LT(platform::logExcerpt(huge).size(), platform::LOG_EXCERPT_BYTES + 64);
}
