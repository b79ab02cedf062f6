// The multiplayer group and the operations on a match, with the client's current match.
#include "client/cloud_client.h"
#include "client/encoders.h"
#include "client/params.h"

#include "platform/base/json.h"

namespace client {

using detail::pathSegment;

namespace detail {
namespace {

// Gives the id as text, with a numeric id written as its digits: {"_id": 42} gives "42". No data,
// data that is not an object, a missing _id or an _id of another type all give nothing, which
// _path turns into a refusal.
std::optional<std::string> matchId(const MatchRecord& match) {
    if (!match.data || !match.data->is_object()) return std::nullopt;
    const auto id = match.data->find("_id");
    if (id == match.data->end()) return std::nullopt;
    if (id->is_string()) return id->get<std::string>();
    if (id->is_number()) return platform::encodeJson(*id);
    return std::nullopt;
}

} // namespace
} // namespace detail

// MatchGroup has no listener of its own: its operations report under the same event group, so this
// listener receives their events as well.
void MultiplayerGroup::setListener(CloudListener listener) {
    _client._setListener(EventGroup::multiplayer, std::move(listener),
                         "You must provide a listener to the cloud.multiplayer.setListener call.");
}

void MultiplayerGroup::poll(const std::string& playerId) {
    // The poll is not a call of the service's interface: no Authorization, no request lines.
    platform::HttpRequest request;
    // The player id is a query value and so is form-encoded, with a space as "+", unlike the match
    // ids below, which go through pathSegment because they are part of the path.
    request.url = "https://" + _client.HC_URL + "/receive.json?player_id=" + formEncode(playerId);
    request.method = "GET";
    // This bypasses getRequest, so the URL, the method and the _guarded wrapping of the completion
    // all have to be supplied here.
    _client._http.request(std::move(request), _client._guarded(_client._standardCompletion(
                                                  EventGroup::multiplayer, "poll",
                                                  "Connecting to the Halvane Cloud Server: ")));
}

void MultiplayerGroup::getAllMatches() {
    _client.getRequest(
        "matches.json", _client._authParams().take(),
        _client._standardCompletion(EventGroup::multiplayer, "getAllMatches", "Get Matches: "));
}

void MultiplayerGroup::newMatch() {
    // Uses the same path as getAllMatches; only the method tells creating from listing. The
    // current match changes when a successful answer arrives, not when this call returns.
    _client.postRequest("matches.json", _client._authParams().take(),
                        _keepMatch(Keep::created, "newMatch", "Match Created: "));
}

void MultiplayerGroup::findMatch(const std::string& matchId) {
    // Until the answer arrives the client's match still holds the previous record, so code that
    // needs the found match belongs in the listener.
    _client.getRequest("matches/" + pathSegment(matchId) + ".json", _client._authParams().take(),
                       _keepMatch(Keep::found, "findMatch", "Get Match Details: "));
}

void MultiplayerGroup::deleteMatch(const std::string& matchId) {
    _client.deleteRequest("matches/" + pathSegment(matchId) + ".json", _client._authParams().take(),
                          _keepMatch(Keep::deleted, "deleteMatch", "Match Deleted: "));
}

void MultiplayerGroup::addPlayerToGroup(const std::string& userId, const std::string& groupId,
                                        const std::string& matchId) {
    // Goes through the standard completion and not _keepMatch, so this code does not store the
    // answer as the current match.
    _client.postRequest(
        "matches/" + pathSegment(matchId) + "/add_player_to_group.json",
        _client._authParams().add("user_id", userId).add("group_id", groupId).take(),
        _client._standardCompletion(EventGroup::multiplayer, "addPlayerToGroup",
                                    "Player Added to Match Group: "));
}

// Wraps the standard completion for the operations that change the current match. Failures are
// passed to it unchanged; successes are handled here because the record must be updated in a fixed
// order relative to the listener's call. type and label are kept as bare pointers until the answer
// arrives, so callers have to pass string literals or other text that lives that long.
platform::HttpCompletion MultiplayerGroup::_keepMatch(Keep keep, const char* type,
                                                      const char* label) {
    platform::HttpCompletion standard =
        _client._standardCompletion(EventGroup::multiplayer, type, label);
    // The completion holds a plain pointer, which does not keep the client alive; the client must
    // still exist when the completion runs.
    cloudClient* client = &_client;
    // Read when the request is made, so switching debugging later does not affect the success
    // logging of a request already under way.
    const bool debug = client->debugEnabled;
    return [client, keep, type, label, debug,
            standard = std::move(standard)](const platform::HttpResponse& r) {
        // A failed exchange leaves the current match alone.
        if (r.isError) {
            standard(r);
            return;
        }
        if (debug) client->_logMasked(label, r.text);
        cloudEvent event{.name = "multiplayer", .type = type, .response = r.text};
        if (keep == Keep::deleted) {
            // The listener still sees the match it deleted; the record empties afterwards.
            auto alive = client->_liveness.watch();
            // The listener may destroy the client. The watch is therefore taken before this call,
            // and the record is touched afterwards only if the client is still there.
            client->_deliver(EventGroup::multiplayer, std::move(event));
            // An empty object has no _id, so operations given this record are refused until
            // another match is created or found.
            if (alive) client->match.data = platform::Json::object();
            return;
        }
        // Stored before delivery, so the listener can already pass the client's match to an
        // operation such as start. An answer that is not JSON leaves the record without data, and
        // the event then carries the text but no decoded form.
        client->match.data = platform::decodeJson(r.text);
        // The event gets its own copy, so a later change to the current match does not alter what
        // the listener was given.
        event.decodedResponse = client->match.data;
        client->_deliver(EventGroup::multiplayer, std::move(event));
    };
}

// ---- match ----------------------------------------------------------------------------------

std::optional<std::string> MatchGroup::_path(const MatchRecord& match, const char* type,
                                             const char* tail) {
    // Operations that need an id call this before anything else and return when it gives nothing.
    // The refusal has then already been reported under the operation's own event type, so the
    // caller must not report it again. With id "a1" and tail "start.json" the path is
    // "matches/a1/start.json".
    const std::optional<std::string> id = detail::matchId(match);
    if (!id) {
        _client._refuse(EventGroup::multiplayer, type,
                        "The match record holds no _id; nothing was sent.");
        return std::nullopt;
    }
    return "matches/" + pathSegment(*id) + "/" + tail;
}

// The event type is "resignMatch", not the method's name, and listeners that compare types depend
// on it. The refusal and the completion must use the same text.
void MatchGroup::resign(const MatchRecord& match, const std::optional<std::string>& userAlert) {
    const auto path = _path(match, "resignMatch", "resign.json");
    if (!path) return;
    _client.deleteRequest(
        *path, _client._authParams().add("user_alert", userAlert).take(),
        _client._standardCompletion(EventGroup::multiplayer, "resignMatch", "Match Resigned: "));
}

// The answer is not kept through _keepMatch, so the record passed in stays as it was; findMatch
// fetches a fresh one.
void MatchGroup::start(const MatchRecord& match) {
    const auto path = _path(match, "start", "start.json");
    if (!path) return;
    _client.postRequest(
        *path, _client._authParams().take(),
        _client._standardCompletion(EventGroup::multiplayer, "start", "Match Started: "));
}

void MatchGroup::stop(const MatchRecord& match) {
    const auto path = _path(match, "stop", "stop.json");
    if (!path) return;
    _client.postRequest(
        *path, _client._authParams().take(),
        _client._standardCompletion(EventGroup::multiplayer, "stop", "Match Stopped: "));
}

// The user id is a required parameter, while an absent alert is left out of the request.
void MatchGroup::addPlayer(const MatchRecord& match, const std::string& userId,
                           const std::optional<std::string>& userAlert) {
    const auto path = _path(match, "addPlayer", "add_player.json");
    if (!path) return;
    _client.postRequest(
        *path, _client._authParams().add("user_id", userId).add("user_alert", userAlert).take(),
        _client._standardCompletion(EventGroup::multiplayer, "addPlayer",
                                    "Player Added to Match: "));
}

// The record is unnamed because nothing is read from it: an empty one is accepted, and this
// operation is never refused for lack of an id.
void MatchGroup::addRandomPlayer(const MatchRecord&, const std::optional<std::string>& userAlert,
                                 const std::optional<std::string>& matchType) {
    _client.postRequest(
        "matches/random_match_up.json",
        _client._authParams().add("match_type", matchType).add("user_alert", userAlert).take(),
        _client._standardCompletion(EventGroup::multiplayer, "addRandomPlayer",
                                    "Random Challenge Sent: "));
}

// The player travels as player_id here but as user_id in addPlayer, so the two parameter lists are
// not interchangeable.
void MatchGroup::removePlayer(const MatchRecord& match, const std::string& playerId) {
    const auto path = _path(match, "removePlayer", "remove_player.json");
    if (!path) return;
    _client.deleteRequest(
        *path, _client._authParams().add("player_id", playerId).take(),
        _client._standardCompletion(EventGroup::multiplayer, "removePlayer", "Player Removed: "));
}

// Accepting is a POST to accept_request.json, while declining is a DELETE to reject_request.json;
// method and path have to change together.
void MatchGroup::acceptChallenge(const MatchRecord& match,
                                 const std::optional<std::string>& userAlert) {
    const auto path = _path(match, "acceptChallenge", "accept_request.json");
    if (!path) return;
    _client.postRequest(*path, _client._authParams().add("user_alert", userAlert).take(),
                        _client._standardCompletion(EventGroup::multiplayer, "acceptChallenge",
                                                    "Challenge Accepted: "));
}

void MatchGroup::declineChallenge(const MatchRecord& match,
                                  const std::optional<std::string>& userAlert) {
    const auto path = _path(match, "declineChallenge", "reject_request.json");
    if (!path) return;
    _client.deleteRequest(*path, _client._authParams().add("user_alert", userAlert).take(),
                          _client._standardCompletion(EventGroup::multiplayer, "declineChallenge",
                                                      "Challenge Declined: "));
}

// Changes the caller's record. Fill moveContent with fresh bytes before submitting the same record
// again, or it is encoded twice: "Man" becomes "TWFu" and then "VFdGdQ==".
void MatchGroup::submitMove(const MatchRecord& match, MoveRecord& move) {
    const auto path = _path(match, "submitMove", "move.json");
    if (!path) return;
    // Comes after the id check, so a refused move keeps its raw bytes and can be submitted later
    // with a valid match record.
    move.moveContent = base64Encode(move.moveContent);
    _client.postRequest(
        *path,
        _client._authParams()
            .add("group_id", move.targetGroup)
            .add("target_user_id", move.targetUser)
            .add("user_alert", move.userAlert)
            .add("content", move.moveContent)
            .take(),
        _client._standardCompletion(EventGroup::multiplayer, "submitMove", "Move Submitted: "));
}

void MatchGroup::getRecentMoves(const MatchRecord& match, std::optional<double> moveCount) {
    const auto path = _path(match, "getRecentMoves", "get_recent_moves.json");
    if (!path) return;
    detail::Params params = _client._authParams();
    params.add("criteria", "all");
    // Without a count the parameter is omitted altogether instead of being sent as zero.
    if (moveCount) params.add("move_count", *moveCount);
    _client.getRequest(*path, params.take(), _recentMovesCompletion());
}

void MatchGroup::nudgeUser(const MatchRecord& match, const std::optional<std::string>& userAlert,
                           const std::optional<std::string>& payload) {
    const auto path = _path(match, "nudgeUser", "nudge.json");
    if (!path) return;
    _client.postRequest(
        *path, _client._authParams().add("user_alert", userAlert).add("payload", payload).take(),
        _client._standardCompletion(EventGroup::multiplayer, "nudgeUser",
                                    "Send a nudge to a user: "));
}

// Handles successful answers itself because the listener must get a changed copy of the answer,
// and an unusable answer must become an error. Failed exchanges still take the standard route. An
// empty list, or JSON that is not a list, counts as success and is delivered undecoded.
platform::HttpCompletion MatchGroup::_recentMovesCompletion() {
    platform::HttpCompletion standard = _client._standardCompletion(
        EventGroup::multiplayer, "getRecentMoves", "Recent Match Moves: ");
    cloudClient* client = &_client;
    const bool debug = client->debugEnabled;
    return [client, debug, standard = std::move(standard)](const platform::HttpResponse& r) {
        if (r.isError) {
            standard(r);
            return;
        }
        if (debug) client->_logMasked("Recent Match Moves: ", r.text);
        // response stays unset until the answer has proved usable, so an event with a problem
        // carries neither the text nor a decoded form.
        cloudEvent event{.name = "multiplayer", .type = "getRecentMoves"};
        std::optional<platform::Json> moves = platform::decodeJson(r.text);
        std::optional<std::string> problem;
        if (!moves) {
            problem = "The recent moves are not JSON.";
        } else if (moves->is_array() && !moves->empty()) {
            if (debug) client->_log("Decoding Content");
            // A reference into the parsed list, so the assignment below changes the list that is
            // delivered. Only this first move is decoded; the others keep their content as
            // received.
            platform::Json& first = moves->front();
            // When the move is not an object, the end iterator is only a placeholder; the next
            // condition tests is_object first and so never reads through it.
            const auto content = first.is_object() ? first.find("content") : first.end();
            if (first.is_object() && content != first.end() && content->is_string()) {
                *content = base64Decode(content->get<std::string>());
            } else {
                problem = "The first recent move has no content.";
            }
        }
        if (problem) {
            if (debug) client->_log("Error: " + *problem);
            event.error = std::move(problem);
        } else {
            // The text still has the first move's content in Base64, while decodedResponse has its
            // bytes: "TWFu" in one is "Man" in the other.
            event.response = r.text;
            event.decodedResponse = std::move(moves);
        }
        // Success and problem both end in this single delivery. Nothing touches the client
        // afterwards, so no liveness check is needed here, unlike after a deletion in _keepMatch.
        client->_deliver(EventGroup::multiplayer, std::move(event));
    };
}

} // namespace client
