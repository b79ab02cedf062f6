// What the client's operations take and deliver: the cloudEvent a listener receives, the
// listener type, and the caller's records (optional fields are left out of a request whole).
//
//   cloud.leaderboards.setListener([](const client::cloudEvent& e) {
//       if (!e.error && e.type == "getScores") show(*e.response);
//   });
#pragma once

#include "platform/base/json.h"

#include <functional>
#include <optional>
#include <string>

namespace client {

struct cloudEvent {
    std::string name{};                 // the event group: "authentication", "leaderboards", ...
    std::string type{};                 // the operation's event type: "loggedIn", "getScores", ...
    std::optional<std::string> error{}; // absent on success
    std::optional<std::string> response{}; // the answer's text on success
    // The decoded answer, for the operations that decode it inside the client
    // (match.getRecentMoves: the list of moves with the first one's content decoded).
    std::optional<platform::Json> decodedResponse{};
};

using CloudListener = std::function<void(const cloudEvent&)>;

// A field counts as given whenever it holds a value, the empty text included.
struct LoginRecord {
    std::optional<std::string> type{}; // "user", "facebook" or "session"
    std::optional<std::string> email{};
    std::optional<std::string> password{};
    std::optional<std::string> facebookId{};
    std::optional<std::string> accessToken{};
    std::optional<std::string> authToken{};
};

struct ProfileRecord {
    std::optional<std::string> displayName{};
    std::optional<std::string> firstName{};
    std::optional<std::string> lastName{};
    std::optional<std::string> password{};
    std::optional<std::string> profilePicture{};
    std::optional<std::string> facebookId{};
    std::optional<std::string> facebookEnabled{};
    std::optional<std::string> facebookAccessToken{};
    std::optional<std::string> twitterEnabled{};
    std::optional<std::string> twitterEnabledToken{};
};

struct RegistrationRecord {
    std::optional<std::string> displayName{};
    std::optional<std::string> firstName{};
    std::optional<std::string> lastName{};
    std::optional<std::string> email{};
    std::optional<std::string> password{};
};

struct AnalyticsEventRecord {
    std::string event_type{};
    std::string message{};
    std::string name{};
};

struct MoveRecord {
    std::optional<std::string> targetGroup{};
    std::optional<std::string> targetUser{};
    std::optional<std::string> userAlert{};
    std::string moveContent{}; // bytes; replaced by their Base64 form when submitted
};

// A match as the service last described it; its id is data["_id"].
struct MatchRecord {
    std::optional<platform::Json> data{};
};

} // namespace client
