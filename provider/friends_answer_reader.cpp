/*
 * Feeds the JSON library's SAX events to a small state machine that holds one decoded record at a
 * time. If the text opens with a list, each element gets a tree builder of its own, and once whole
 * it is moved on into the answer's list and ids and the tree is dropped. Text that opens with
 * anything else goes through a single builder straight into the answer's other. The builder, the
 * record and the depth count are shared by these steps, so a record has to be finished before the
 * next one begins.
 */
#include "provider/friends_answer_reader.h"

#include "common/json_depth.h"

#include <utility>

namespace provider {

namespace {

using platform::Json;
using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

// A SAX handler: a top-level list is read record by record, anything else into one tree.
class Reader {
public:
    Reader(FriendsAnswer& answer, std::size_t max) : _answer(answer), _max(max) {}

    bool null() {
        return on(Kind::scalar, [](Dom& d) { return d.null(); });
    }
    bool boolean(bool v) {
        return on(Kind::scalar, [v](Dom& d) { return d.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v) {
        return on(Kind::scalar, [v](Dom& d) { return d.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return on(Kind::scalar, [v](Dom& d) { return d.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const Json::string_t& s) {
        return on(Kind::scalar, [v, &s](Dom& d) { return d.number_float(v, s); });
    }
    bool string(Json::string_t& v) {
        return on(Kind::scalar, [&v](Dom& d) { return d.string(v); });
    }
    bool binary(Json::binary_t& v) {
        return on(Kind::scalar, [&v](Dom& d) { return d.binary(v); });
    }
    bool start_object(std::size_t n) {
        return on(Kind::open, [n](Dom& d) { return d.start_object(n); });
    }
    bool end_object() {
        return on(Kind::close, [](Dom& d) { return d.end_object(); });
    }
    bool start_array(std::size_t n) {
        // Only the outermost bracket is swallowed here, as it belongs to no record; end_array
        // swallows its partner in the list state. Lists nested in a record arrive in the record
        // state and are forwarded.
        if (_state == State::start) {
            _answer.isList = true;
            _state = State::list;
            return true;
        }
        return on(Kind::open, [n](Dom& d) { return d.start_array(n); });
    }
    bool end_array() {
        if (_state == State::list) {
            _state = State::done;
            return true;
        }
        return on(Kind::close, [](Dom& d) { return d.end_array(); });
    }
    // Goes past on() because a key opens and closes nothing, so neither state nor depth can
    // change.
    bool key(Json::string_t& k) { return _dom && _dom->key(k); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return false;
    }

private:
    enum class Kind { scalar, open, close };
    enum class State { start, other, list, record, done };

    // For [{"friend_id":"a"},5] the object's start enters the record state at depth 1, its text
    // leaves the depth alone, and its end brings it to 0, which files the record and returns to
    // the list state. The 5 is begun and filed in one call.
    template <class Forward> bool on(Kind kind, Forward forward) {
        // A close comes only inside a value that is open (the parser's own rule); said here so
        // that no close reaches a tree that was just begun.
        if (kind == Kind::close && _state != State::other && _state != State::record) return false;
        switch (_state) {
        case State::start:
            _state = State::other;
            _dom.emplace(_answer.other, false);
            return forward(*_dom);
        case State::other:
            return forward(*_dom);
        case State::list:
            _record = Json();
            _dom.emplace(_record, false);
            if (kind == Kind::scalar) {
                const bool ok = forward(*_dom);
                finishRecord();
                return ok;
            }
            _state = State::record;
            _depth = 1;
            return forward(*_dom);
        case State::record: {
            if (kind == Kind::close) --_depth;
            if (kind == Kind::open) ++_depth;
            const bool ok = forward(*_dom);
            if (_depth == 0) {
                finishRecord();
                _state = State::list;
            }
            return ok;
        }
        case State::done:
            break;
        }
        return false;
    }

    void finishRecord() {
        // The count goes up for each record, kept or not: with max 2 and three records, held ends
        // at 3 and list at 2. A record without a textual friend_id is still listed, so ids can be
        // shorter than list and the two must not be matched by index.
        if (_answer.held++ < _max) {
            if (_record.is_object())
                if (auto it = _record.find("friend_id"); it != _record.end() && it->is_string())
                    _answer.ids.push_back(it->get<std::string>());
            _answer.list.push_back(_record);
        }
        // The builder refers to _record, so it goes before the record is emptied.
        _dom.reset();
        _record = Json();
    }

    FriendsAnswer& _answer;
    const std::size_t _max;
    State _state = State::start;
    std::optional<Dom> _dom{};
    Json _record{}; // the record being read
    int _depth = 0; // containers open inside it
};

} // namespace

std::optional<FriendsAnswer> readFriendsAnswer(std::string_view text, std::size_t max) {
    // The decoder's own depth rule, before any record is kept.
    if (common::nestsDeeperThan(text, platform::JSON_MAX_DEPTH)) return std::nullopt;
    FriendsAnswer answer;
    Reader reader(answer, max);
    // A text that breaks off halfway gives nothing: the records already read are dropped with the
    // local answer.
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
    return answer;
}

} // namespace provider
