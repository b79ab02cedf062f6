// Takes the filler out of GPX before the XML parser sees it: a comment or a processing
// instruction (other than the XML declaration) of any size becomes short empty comments that
// keep its line breaks, so line numbers stay true and the parser never holds it whole.
//
//   detail::GpxFiller filler;
//   std::string out;
//   filler.feed(piece, out); // out: the piece without its filler, for the parser
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::detail {

class GpxFiller {
public:
    // Appends to out what the parser is to read of text; text may end anywhere, and what is
    // held for the next piece is a few bytes and the line breaks of one comment.
    void feed(std::string_view text, std::string& out);
    // At the end of the text: what the filler held, so an unclosed comment reads as one.
    void finish(std::string& out);

private:
    enum class State {
        Text,      // between pieces of markup
        Open,      // after '<', until the kind of markup is known
        Tag,       // a start or end tag, passed on
        Declared,  // "<!" other than a comment or CDATA (a document type), passed on
        Cdata,     // a CDATA section, passed on
        Comment,   // dropped, but for its line breaks
        Target,    // after "<?", until the target tells an XML declaration
        XmlDecl,   // the XML declaration, passed on
        Instructed // any other processing instruction, dropped but for its line breaks
    };

    bool step(char c, std::string& out);
    void lineBreak(char c, std::string& out);
    void flushBreaks(std::string& out);

    static constexpr std::size_t BREAKS_HELD = 1024;
    State _state = State::Text;
    bool _decided = false; // whether the start showed text the filter can read (not UTF-16)
    bool _passAll = false;
    std::string _pending; // the start of a piece of markup whose kind is not known yet
    std::string _breaks;  // line breaks of the filler not yet handed on
    bool _afterCr = false;
    char _quote = 0;      // the quote an attribute value is in, if any
    std::size_t _run = 0; // '-', ']' or '?' just before, which with '>' may end the markup
    std::size_t _bracketDepth = 0;
};

} // namespace platform::detail
