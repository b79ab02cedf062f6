// The operation groups of cloudClient. A group holds nothing but the way back to the client
// that owns it, so a reference kept to the group alone still uses that client's keys, token,
// listener slot and debug switch. Each operation returns at once; its answer arrives as a
// cloudEvent in the group's listener.
//
//   client::LeaderboardsGroup& boards = cloud.leaderboards;
//   boards.submitHighScore(boardId, 99.5);
#pragma once

#include "client/cloud_event.h"

#include "platform/base/net/http.h"

#include <optional>
#include <string>

namespace client {

class cloudClient;

class OperationGroup {
public:
    OperationGroup(const OperationGroup&) = delete;
    OperationGroup& operator=(const OperationGroup&) = delete;

protected:
    explicit OperationGroup(cloudClient& owner) : _client(owner) {}
    cloudClient& _client;
};

class LeaderboardsGroup : public OperationGroup {
public:
    explicit LeaderboardsGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void getAll();
    void getScores(const std::string& leaderboardId);
    // The leaderboards screen passes a second argument, which changes nothing.
    template <class Ignored> void getScores(const std::string& leaderboardId, const Ignored&) {
        getScores(leaderboardId);
    }
    void submitHighScore(const std::string& leaderboardId, double value);
};

class AchievementsGroup : public OperationGroup {
public:
    explicit AchievementsGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void getAll();
    void getDetails(const std::string& achievementId);
    void getUnlocked();
    void unlock(const std::string& achievementId);
    void update(const std::string& achievementId, double progress);
};

class AnalyticsGroup : public OperationGroup {
public:
    explicit AnalyticsGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void submitEvent(const AnalyticsEventRecord& event);
};

class FriendsGroup : public OperationGroup {
public:
    explicit FriendsGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void getAll();
    void add(const std::string& friendId);
    void remove(const std::string& friendId);
    void find(const std::string& keyword);
};

class NewsGroup : public OperationGroup {
public:
    explicit NewsGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void getAll();
    void getAllUnread();
    void getDetails(const std::string& newsId);
};

class ChatRoomGroup : public OperationGroup {
public:
    explicit ChatRoomGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    void newRoom(const std::string& roomName);  // the room's "new"; reports "create"
    void deleteRoom(const std::string& roomId); // the room's "delete"
    void sendMessage(const std::string& roomId, const std::string& message);
    void addUser(const std::string& userId, const std::string& roomId);
    void removeUser(const std::string& userId, const std::string& roomId);
    void getAll();
    void getHistory(const std::string& roomId);
    void getUsers(const std::string& roomId);
};

class MultiplayerGroup : public OperationGroup {
public:
    explicit MultiplayerGroup(cloudClient& owner) : OperationGroup(owner) {}
    void setListener(CloudListener listener);
    // Its own frame: no Authorization, no request lines in the log.
    void poll(const std::string& playerId);
    void getAllMatches();
    // These three keep the client's current match (cloudClient::match).
    void newMatch();
    void findMatch(const std::string& matchId);
    void deleteMatch(const std::string& matchId);
    void addPlayerToGroup(const std::string& userId, const std::string& groupId,
                          const std::string& matchId);

private:
    enum class Keep { created, found, deleted };
    platform::HttpCompletion _keepMatch(Keep keep, const char* type, const char* label);
};

// The client's current match and the operations on a match. Each operation takes the match
// record first (usually the client's own `match`) and reads the id from its data["_id"]; a
// record without one is refused: nothing is sent and the listener gets an event with an error.
class MatchGroup : public MatchRecord, public OperationGroup {
public:
    explicit MatchGroup(cloudClient& owner) : OperationGroup(owner) {}
    void resign(const MatchRecord& match, const std::optional<std::string>& userAlert = {});
    void start(const MatchRecord& match);
    void stop(const MatchRecord& match);
    void addPlayer(const MatchRecord& match, const std::string& userId,
                   const std::optional<std::string>& userAlert = {});
    // Needs no match id; matchType is sent as match_type when given.
    void addRandomPlayer(const MatchRecord& match, const std::optional<std::string>& userAlert = {},
                         const std::optional<std::string>& matchType = {});
    void removePlayer(const MatchRecord& match, const std::string& playerId);
    void acceptChallenge(const MatchRecord& match,
                         const std::optional<std::string>& userAlert = {});
    void declineChallenge(const MatchRecord& match,
                          const std::optional<std::string>& userAlert = {});
    // Replaces move.moveContent by its Base64 form, which is what travels (not when refused).
    void submitMove(const MatchRecord& match, MoveRecord& move);
    // The event's decodedResponse holds the answer with the first move's content decoded
    // (bytes in a JSON string: write it with platform::encodeJson). An answer that is not
    // JSON, or whose first move has no content text, gives an event with an error.
    void getRecentMoves(const MatchRecord& match, std::optional<double> moveCount = {});
    void nudgeUser(const MatchRecord& match, const std::optional<std::string>& userAlert = {},
                   const std::optional<std::string>& payload = {});

private:
    // "matches/<id>/<tail>", or nothing after refusing a record without an id.
    std::optional<std::string> _path(const MatchRecord& match, const char* type, const char* tail);
    platform::HttpCompletion _recentMovesCompletion();
};

} // namespace client
