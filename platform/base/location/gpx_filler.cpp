#include "platform/base/location/gpx_filler.h"

#include <algorithm>

namespace platform::detail {

namespace {

constexpr std::string_view COMMENT_OPEN = "<!--";
constexpr std::string_view CDATA_OPEN = "<![CDATA[";

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void GpxFiller::feed(std::string_view text, std::string& out) {
    if (!_decided && !text.empty()) {
        // The markup is read byte by byte as ASCII; a document in UTF-16 goes to the parser as
        // it is.
        const auto first = static_cast<unsigned char>(text.front());
        _passAll =
            first == 0xFE || first == 0xFF || first == 0x00 || (text.size() > 1 && text[1] == '\0');
        _decided = true;
    }
    if (_passAll) {
        out.append(text);
        return;
    }
    for (std::size_t i = 0; i < text.size();) {
        // Runs that need no look at each byte: text up to the next markup, and the body of
        // a comment up to what may end it or break its line.
        if (_state == State::Text) {
            const std::size_t end = std::min(text.find('<', i), text.size());
            out.append(text.substr(i, end - i));
            i = end;
            if (i == text.size()) break;
        } else if (_state == State::Comment) {
            const std::size_t end = std::min(text.find_first_of("->\r\n", i), text.size());
            if (end > i) {
                _run = 0;
                _afterCr = false;
            }
            i = end;
            if (i == text.size()) break;
        }
        if (step(text[i], out)) ++i;
    }
}

// Handles c in the current state; false when the state changed and c is to be read again.
bool GpxFiller::step(char c, std::string& out) {
    switch (_state) {
    case State::Text:
        if (c == '<') {
            _pending.assign(1, '<');
            _state = State::Open;
        } else {
            out += c;
        }
        return true;
    case State::Open: {
        if (_pending.size() == 1 && c == '?') {
            _pending += c;
            _state = State::Target;
            return true;
        }
        if (_pending.size() == 1 && c != '!') {
            out += _pending;
            _pending.clear();
            _quote = 0;
            _state = State::Tag;
            return false;
        }
        std::string next = _pending;
        next += c;
        if (next == COMMENT_OPEN) {
            _pending.clear();
            _run = 0;
            _afterCr = false;
            _state = State::Comment;
            return true;
        }
        if (next == CDATA_OPEN) {
            out += next;
            _pending.clear();
            _run = 0;
            _state = State::Cdata;
            return true;
        }
        if (COMMENT_OPEN.starts_with(next) || CDATA_OPEN.starts_with(next)) {
            _pending = next;
            return true;
        }
        out += _pending;
        _pending.clear();
        _quote = 0;
        _bracketDepth = 0;
        _state = State::Declared;
        return false;
    }
    case State::Tag:
        out += c;
        if (_quote) {
            if (c == _quote) _quote = 0;
        } else if (c == '"' || c == '\'') {
            _quote = c;
        } else if (c == '>') {
            _state = State::Text;
        }
        return true;
    case State::Declared:
        // Passed on whole, as the parser bounds it; a quote it cannot pair only means that
        // the rest goes to the parser as it is.
        out += c;
        if (_quote) {
            if (c == _quote) _quote = 0;
        } else if (c == '"' || c == '\'') {
            _quote = c;
        } else if (c == '[') {
            ++_bracketDepth;
        } else if (c == ']' && _bracketDepth > 0) {
            --_bracketDepth;
        } else if (c == '>' && _bracketDepth == 0) {
            _state = State::Text;
        }
        return true;
    case State::Cdata:
        out += c;
        if (c == '>' && _run >= 2) _state = State::Text;
        _run = c == ']' ? _run + 1 : 0;
        return true;
    case State::Comment:
        if (c == '>' && _run >= 2) {
            flushBreaks(out);
            _state = State::Text;
            return true;
        }
        _run = c == '-' ? _run + 1 : 0;
        lineBreak(c, out);
        return true;
    case State::Target: {
        // "<?xml" and a blank or '?' is the declaration, which the parser must see;
        // "<?xml-stylesheet" and the like are instructions.
        const std::string_view target = std::string_view(_pending).substr(2);
        const bool ends = blank(c) || c == '?';
        if (!ends && target.size() < 3) {
            _pending += c;
            return true;
        }
        if (ends && target == "xml") {
            out += _pending;
            _state = State::XmlDecl;
        } else {
            _afterCr = false;
            _state = State::Instructed;
        }
        _pending.clear();
        _run = 0;
        return false;
    }
    case State::XmlDecl:
        out += c;
        if (c == '>' && _run > 0) _state = State::Text;
        _run = c == '?' ? 1 : 0;
        return true;
    case State::Instructed:
        if (c == '>' && _run > 0) {
            flushBreaks(out);
            _state = State::Text;
            return true;
        }
        _run = c == '?' ? 1 : 0;
        lineBreak(c, out);
        return true;
    }
    return true;
}

void GpxFiller::finish(std::string& out) {
    if (_state == State::Comment || _state == State::Instructed) {
        out += COMMENT_OPEN;
        out += _breaks;
        _breaks.clear();
    } else if (_state == State::Open || _state == State::Target) {
        out += _pending;
        _pending.clear();
    }
    _state = State::Text;
}

// A line break of the filler, each "\r\n" or '\r' as one '\n' as the parser counts them.
void GpxFiller::lineBreak(char c, std::string& out) {
    const bool afterCr = _afterCr;
    _afterCr = c == '\r';
    if (c == '\r' || (c == '\n' && !afterCr)) {
        _breaks += '\n';
        if (_breaks.size() >= BREAKS_HELD) flushBreaks(out);
    }
}

void GpxFiller::flushBreaks(std::string& out) {
    out += COMMENT_OPEN;
    out += _breaks;
    out += "-->";
    _breaks.clear();
}

} // namespace platform::detail
