// The back-end client. Each instance has its own keys, token, login state, listener slots and
// debug switch, so instances side by side know nothing of each other (the app's is `cloud`). An operation returns at once; its answer arrives later, on
// the event loop, as one cloudEvent in the listener of its group.
//
//   client::cloudClient cloud(http, settings.HC_URL);
//   cloud.init(accessKey, secretKey, [](const client::cloudEvent& e) { ... });
//   cloud.login(client::LoginRecord{.type = "user", .email = mail, .password = secret});
#pragma once

#include "client/cloud_event.h"
#include "client/groups.h"

#include "platform/base/liveness.h"
#include "platform/base/net/http.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class EventLoop;
}

namespace client {

namespace detail {
class Params;
}

enum class EventGroup {
    authentication,
    leaderboards,
    achievements,
    analytics,
    chat,
    friends,
    news,
    multiplayer
};

class cloudClient {
public:
    // With a loop, events that need no answer (a refused match operation) are posted to it;
    // without one they are delivered at once.
    cloudClient(platform::HttpClient& http, std::string host, platform::EventLoop* loop = nullptr);
    ~cloudClient();
    // The groups point back at this object, so it stays where it was made.
    cloudClient(const cloudClient&) = delete;
    cloudClient& operator=(const cloudClient&) = delete;

    std::string HC_URL;
    std::string HC_ACCESS_KEY;
    std::string HC_SECRET_KEY;
    std::string authToken;
    bool isLoggedIn = false;
    bool debugEnabled = false;
    std::string debugTextPrefix = "Halvane Cloud: ";

    LeaderboardsGroup leaderboards{*this};
    AchievementsGroup achievements{*this};
    AnalyticsGroup analytics{*this};
    ChatRoomGroup chatRoom{*this};
    FriendsGroup friends{*this};
    NewsGroup news{*this};
    MultiplayerGroup multiplayer{*this};
    MatchGroup match{*this};

    // Stores the keys, then the listener of the account operations (kept as it was, with a
    // message, when none is given). Nothing else changes, so it may be called again.
    void init(std::string accessKey, std::string secretKey, CloudListener listener);

    // False when the record is refused (with a message); true otherwise, before any answer.
    bool login(const std::optional<LoginRecord>& record);
    [[nodiscard]] const std::string& getAuthToken() const { return authToken; }
    void getProfile();
    void getProfile(const std::string& userId);
    void updateProfile(const ProfileRecord& profile);
    void registerDevice(const std::string& deviceId);
    void registerUser(const RegistrationRecord& registration);
    void recoverPassword(const std::string& email);
    void getInfo();

    // The request frame: one request each, completed later with the HTTP client's answer.
    void postRequest(const std::string& path, const std::string& params,
                     platform::HttpCompletion done);
    void getRequest(const std::string& path, const std::string& params,
                    platform::HttpCompletion done);
    void putRequest(const std::string& path, const std::string& params,
                    platform::HttpCompletion done);
    void deleteRequest(const std::string& path, const std::string& params,
                       platform::HttpCompletion done);

private:
    friend class LeaderboardsGroup;
    friend class AchievementsGroup;
    friend class AnalyticsGroup;
    friend class FriendsGroup;
    friend class NewsGroup;
    friend class ChatRoomGroup;
    friend class MultiplayerGroup;
    friend class MatchGroup;

    enum class Method { post, get, put, del };

    void _request(Method method, const std::string& path, const std::string& params,
                  platform::HttpCompletion done);
    // The answer of a request, delivered only while this client lives.
    platform::HttpCompletion _guarded(platform::HttpCompletion done) const;
    // The completion that turns the answer into an event of group with the type; label starts
    // the success line of the log.
    platform::HttpCompletion _standardCompletion(EventGroup group, const char* type,
                                                 const char* label,
                                                 const char* networkErrorText = "Network Error");
    void _setListener(EventGroup group, CloudListener listener, const char* message);
    void _deliver(EventGroup group, cloudEvent event);
    // An event with an error that no request precedes (a refused match operation).
    void _refuse(EventGroup group, const char* type, std::string error);
    void _log(std::string_view text) const;
    void _logMasked(std::string_view label, std::string_view text) const;
    void _rememberToken(const std::optional<std::string>& token);
    detail::Params _authParams() const;
    void _loginCompletion(const platform::HttpResponse& response, const char* type, bool debug);
    CloudListener& _slot(EventGroup group);

    platform::HttpClient& _http;
    platform::EventLoop* _loop;
    platform::Liveness _liveness;
    // Every token and key this instance has held or sent, masked wherever it stands in the log
    // when it is long enough (passwords are masked only by place, see masking.h).
    std::vector<std::string> _knownTokens;

    CloudListener _authListener;
    CloudListener _leaderboardsListener;
    CloudListener _achievementsListener;
    CloudListener _analyticsListener;
    CloudListener _chatRoomListener;
    CloudListener _friendsListener;
    CloudListener _newsListener;
    CloudListener _multiplayerListener;
};

const char* eventName(EventGroup group);

} // namespace client
